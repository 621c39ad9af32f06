// Message boxes: answered by the script in tests, real Qt boxes otherwise.
#include "UiTestSupport.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace ui_test;

// The fixture's driver hands each MessageBox call the next expected box, so the ExpectBox lines
// and the calls below must stay in the same order.
TEST_F(UiTest, boxes_get_the_scripts_answers_in_order)
{
    TestDialog dialog(kAllKinds);
    ASSERT_TRUE(dialog.Create());
    // The last argument is the owner the box must have: kNoOwner for a null parent, or the
    // template id of the owning dialog. The third box leaves it out, so its owner is not compared.
    m_Driver.ExpectBox(u"Download ?", u"Update", MB_YESNO, IDYES, UiTestDriver::kNoOwner);
    m_Driver.ExpectBox(u"Last time\nan update was available.", u"Brask", MB_YESNO, IDNO, 600);
    m_Driver.ExpectBox(u"Done", u"Bench result", MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, u"Download ?", u"Update", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(&dialog, u"Last time\nan update was available.", u"Brask", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(&dialog, u"Done", u"Bench result", MB_OKCANCEL | MB_ICONINFORMATION), IDCANCEL);
    // Fatal on purpose: the lines below index the record and would run past its end if a box were
    // lost.
    ASSERT_EQ(m_Driver.Boxes().size(), 3u);
    EXPECT_EQ(m_Driver.Boxes()[0].owner, UiTestDriver::kNoOwner);
    EXPECT_EQ(m_Driver.Boxes()[1].owner, 600);
    EXPECT_EQ(m_Driver.Boxes()[2].answer, IDCANCEL);
}

TEST_F(UiFailureTest, a_box_nobody_expected_fails_and_is_dismissed)
{
    struct Case
    {
        unsigned type;
        int dismissed;
    };
    // Each box is dismissed with its least committing button: Cancel before OK, No before Yes, and
    // OK where nothing else is offered. The icon bits do not change that, and 0x0B names no known
    // button set, so it falls back to OK.
    const Case cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO | MB_ICONQUESTION, IDNO}, {0x0B, IDOK}};
    for (const Case& c : cases)
        EXPECT_EQ(MessageBox(nullptr, u"Surprise \u00E9", u"Caption", c.type), c.dismissed) << c.type;
    ASSERT_EQ(m_Failures.size(), 4u);
    // Failure texts are UTF-8, so U+00E9 in the message comes out as the two bytes C3 A9, and the
    // type is printed in decimal.
    EXPECT_EQ(m_Failures[0], "unexpected box \"Caption\" (type 0): \"Surprise \xC3\xA9\"");
    EXPECT_EQ(m_Driver.Boxes().back().type, MB_OK) << "an unknown button set shows as OK";
}

TEST_F(UiFailureTest, a_box_unlike_the_expected_one_fails_and_is_dismissed)
{
    TestDialog dialog(kAllKinds);
    ASSERT_TRUE(dialog.Create());
    // Each expectation is broken in one way: the first by its text (the call lacks the space), the
    // second by its owner, the third by its answer. A mismatch still uses up its expectation,
    // otherwise the second call would match the first one and return IDYES.
    m_Driver.ExpectBox(u"Save ?", u"Config", MB_YESNO, IDYES);
    m_Driver.ExpectBox(u"Save ?", u"Config", MB_YESNO, IDYES, UiTestDriver::kNoOwner);
    m_Driver.ExpectBox(u"Saved", u"Config", MB_OK, IDYES); // an answer the box cannot give
    EXPECT_EQ(MessageBox(nullptr, u"Save?", u"Config", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(&dialog, u"Save ?", u"Config", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, u"Saved", u"Config", MB_OK), IDOK);
    ASSERT_EQ(m_Failures.size(), 3u);
    // MB_YESNO prints as type 4, and the IDYES refused further down prints as answer 6.
    EXPECT_TRUE(Reported("shown box \"Config\" (type 4): \"Save?\""));
    EXPECT_TRUE(Reported("owned by 600, but the script expected"));
    EXPECT_TRUE(Reported("the script answers 6 to box \"Config\" (type 0)"));
}

TEST(UiScript, what_the_script_expected_and_never_came_fails_at_its_end)
{
    // Declared outside the inner block because the driver reports unused expectations from its
    // destructor, which still writes here.
    std::vector<std::string> failures;
    {
        UiTestDriver driver([&](const std::string& m) { failures.push_back(m); });
        driver.ExpectDialog(137, [](DialogDriver&) {});
        driver.ExpectBox(u"Never", u"Shown", MB_OK, IDOK);
    }
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "the script expected dialog 137, which never opened");
    EXPECT_EQ(failures[1], "the script expected box \"Shown\" (type 0): \"Never\", which never showed");
}

// Without a driver the box is Qt's own: plain text, the framework's buttons, their answers.
TEST(RealMessageBox, shows_plain_text_and_answers_by_its_buttons)
{
    struct Case
    {
        unsigned type;
        QMessageBox::StandardButton press; // NoButton: Escape
        int answer;
    };
    // The NoButton rows fix what a box closed without a choice answers: IDOK when OK is its only
    // button, IDCANCEL beside Cancel, IDNO beside Yes.
    const Case cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK},
        {MB_OK | MB_ICONERROR, QMessageBox::NoButton, IDOK},
        {MB_OKCANCEL, QMessageBox::Ok, IDOK},
        {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Cancel, IDCANCEL},
        {MB_OKCANCEL, QMessageBox::NoButton, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, IDYES},
        {MB_YESNO, QMessageBox::No, IDNO},
        {MB_YESNO, QMessageBox::NoButton, IDNO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        QString seenText, seenTitle;
        // Starts as a format other than the expected one, so a lambda that never reached the box
        // cannot pass the check.
        Qt::TextFormat seenFormat = Qt::AutoText;
        QMessageBox::StandardButtons seenButtons;
        // MessageBox blocks until the box closes, so this is queued first and runs inside the
        // box's own event loop. The captured locals outlive it because the call returns only
        // afterwards.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
            {
                ADD_FAILURE() << "no box shows";
                return;
            }
            // Everything is read before the button is pressed, since that ends the box.
            seenText = box->text();
            seenTitle = box->windowTitle();
            seenFormat = box->textFormat();
            seenButtons = box->standardButtons();
            if (c.press == QMessageBox::NoButton)
                box->reject(); // what Escape and the close box do
            else
                box->button(c.press)->click();
        });
        EXPECT_EQ(MessageBox(nullptr, u"<b>Check of Brask update failed !</b>\r\nnot connected", u"Error", c.type),
                  c.answer);
        EXPECT_EQ(seenText, QStringLiteral("<b>Check of Brask update failed !</b>\nnot connected"));
        EXPECT_EQ(seenTitle, QStringLiteral("Error"));
        EXPECT_EQ(seenFormat, Qt::PlainText);
        // The mask drops the icon bits, so MB_YESNO | MB_ICONQUESTION is compared as plain
        // MB_YESNO.
        QMessageBox::StandardButtons expected = (c.type & MB_TYPEMASK) == MB_YESNO ? QMessageBox::Yes | QMessageBox::No
                                                : (c.type & MB_TYPEMASK) == MB_OKCANCEL
                                                    ? QMessageBox::Ok | QMessageBox::Cancel
                                                    : QMessageBox::StandardButtons(QMessageBox::Ok);
        EXPECT_EQ(seenButtons, expected);
    }
}
