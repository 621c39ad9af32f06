/*
 * Checks how CMwNod counts references and keeps its list of dependants, which are nodes told when
 * it is released or destroyed. Probe nodes append a line to a shared journal for each release
 * notice, destruction notice and death of their own, so a test can compare the exact order of
 * events. Hooks on a probe change the dependant list from inside a notice, while the node's own
 * loop is still running. Nodes on the heap are deleted by the Release, detach or delete under
 * test; nodes on the stack serve where no deletion may happen.
 */
#include "MwTestClasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A node that reports its death and records the notifications it gets.
class Probe : public CMwNod
{
public:
    // The journal is borrowed and must outlive the probe, because the destructor still writes to
    // it. The tests declare it first for that reason. A null journal makes a silent probe.
    explicit Probe(std::string name, std::vector<std::string>* journal = nullptr)
        : m_Name(std::move(name)), m_Journal(journal)
    {
    }
    ~Probe() override { Note("~" + m_Name); }

    void OnNodDestroyed(CMwNod* nod) override
    {
        // Logged before the hook runs, so that events caused by the hook come later in the
        // journal.
        Note(m_Name + " destroyed");
        if (m_OnDestroyed)
            m_OnDestroyed(nod);
    }
    void OnNodReleased(CMwNod* nod) override
    {
        Note(m_Name + " released");
        // A hook that does nothing makes a dependant that stays listed, since the base call that
        // detaches it is skipped.
        if (m_OnReleased)
            m_OnReleased(nod);
        else
            CMwNod::OnNodReleased(nod);
    }

    std::string m_Name;
    std::vector<std::string>* m_Journal;
    std::function<void(CMwNod*)> m_OnDestroyed;
    std::function<void(CMwNod*)> m_OnReleased; // replaces the default detach

private:
    void Note(const std::string& line)
    {
        if (m_Journal)
            m_Journal->push_back(line);
    }
};

// A watcher that stops watching when it dies, and forgets the watched node when that dies.
class Watcher : public CMwNod
{
public:
    // Takes a raw pointer without adding a reference, and the watched node must not be null.
    explicit Watcher(CMwNod* watched) : m_Watched(watched) { watched->AddDependant(this); }
    ~Watcher() override
    {
        // Null once the watched node has been released or destroyed, so the destructor does not
        // reach into a deleted node.
        if (m_Watched)
            m_Watched->RemoveDependant(this);
    }
    void OnNodDestroyed(CMwNod* nod) override
    {
        if (nod == m_Watched)
            m_Watched = nullptr;
    }
    void OnNodReleased(CMwNod* nod) override
    {
        // The pointer is cleared before the base call, because that call detaches this watcher and
        // may delete the node.
        if (nod == m_Watched)
            m_Watched = nullptr;
        CMwNod::OnNodReleased(nod);
    }
    CMwNod* m_Watched;
};

typedef std::vector<std::string> Journal;

} // namespace

TEST(MwNod, a_new_node_has_no_count_no_fid_and_no_dependants)
{
    CMwNod nod;
    EXPECT_EQ(nod.GetRefCount(), 0u);
    EXPECT_EQ(nod.GetFid(), nullptr);
    EXPECT_EQ(nod.GetDependantCount(), 0u);
    EXPECT_EQ(nod.GetIdPtr(), nullptr);
    EXPECT_EQ(nod.GetChunkCount(), 1u);
    EXPECT_EQ(nod.GetChunkId(0), kMwChunkId_CMwNod);
    EXPECT_EQ(nod.GetChunkFlags(kMwChunkId_CMwNod), kMwChunkKnown);
    EXPECT_EQ(nod.GetChunkFlags(0x01001001), kMwChunkUnknown);
    EXPECT_EQ(nod.GetHeaderChunkCount(), 0u);
    EXPECT_EQ(nod.GetExtraChunkCount(), 0u);
    // The index is answered with an id although the node has no extra chunks, so the id does not
    // depend on such a chunk being there.
    EXPECT_EQ(nod.GetExtraChunkId(2), 0x01001002u);
}

TEST(MwNod, copies_start_with_nothing_of_the_source)
{
    Journal journal;
    CMwNod source;
    Probe watcher("w", &journal);
    source.AddRef();
    source.AddDependant(&watcher);
    CMwNod copy(source);
    EXPECT_EQ(copy.GetRefCount(), 0u);
    EXPECT_EQ(copy.GetDependantCount(), 0u);
    CMwNod assigned;
    assigned.AddRef();
    assigned = source;
    EXPECT_EQ(assigned.GetRefCount(), 1u);
    EXPECT_EQ(assigned.GetDependantCount(), 0u);
    // The watcher is declared after the source and dies before it. Left in the list, it would be
    // notified by the source's destructor when already gone.
    source.RemoveDependant(&watcher);
}

TEST(MwNod, release_without_dependants_deletes_at_zero)
{
    Journal journal;
    Probe* nod = new Probe("n", &journal);
    EXPECT_EQ(nod->AddRef(), 1u);
    EXPECT_EQ(nod->AddRef(), 2u);
    EXPECT_EQ(nod->Release(), 1u);
    EXPECT_TRUE(journal.empty());
    // Release still answers 0 when it has deleted the node, so the pointer must not be used from
    // here on.
    EXPECT_EQ(nod->Release(), 0u);
    EXPECT_EQ(journal, Journal{"~n"});
}

TEST(MwNod, release_below_zero_wraps_and_deletes_nothing)
{
    Journal journal;
    Probe nod("n", &journal);
    // The count is an unsigned 32-bit number: 0 - 1 gives 0xFFFFFFFF, which is not zero and so
    // triggers no deletion. The node is on the stack, where a delete would be undefined behaviour.
    EXPECT_EQ(nod.Release(), 0xFFFFFFFFu);
    EXPECT_EQ(nod.GetRefCount(), 0xFFFFFFFFu);
    EXPECT_TRUE(journal.empty());
}

// The last default dependant to detach lets the node die inside Release; the loop must not read
// the node's list after that (ASan catches it).
TEST(MwNod, release_lets_the_last_detaching_dependant_delete_the_node)
{
    // One dependant empties the list with the first detach; three are needed to see the swapping
    // order.
    for (int dependants = 1; dependants <= 3; ++dependants)
    {
        SCOPED_TRACE(dependants);
        Journal journal;
        std::vector<std::unique_ptr<Probe>> watchers;
        Probe* nod = new Probe("n", &journal);
        for (int i = 0; i < dependants; ++i)
        {
            watchers.emplace_back(new Probe("d" + std::to_string(i), &journal));
            nod->AddDependant(watchers.back().get());
        }
        // Takes the count to 1, so that the Release below reaches 0 and starts the notices.
        nod->AddRef();
        EXPECT_EQ(nod->Release(), 0u);
        Journal expected;
        // Each detach moves the last entry into slot 0: d0, then the last, then the one before.
        expected.push_back("d0 released");
        // With three dependants the list goes d0 d1 d2, then d2 d1, then d1, which makes the order
        // d0, d2, d1.
        for (int i = dependants - 1; i >= 1; --i)
            expected.push_back("d" + std::to_string(i) + " released");
        expected.push_back("~n");
        EXPECT_EQ(journal, expected);
    }
}

TEST(MwNod, a_dependant_that_empties_the_list_at_once_still_ends_the_loop_safely)
{
    Journal journal;
    Probe* nod = new Probe("n", &journal);
    Probe a("a", &journal), b("b", &journal);
    nod->AddDependant(&a);
    nod->AddDependant(&b);
    // Both entries go during the first notice, so b is never told. The second detach empties the
    // list of a node with count 0, which deletes it while Release is still looping.
    a.m_OnReleased = [&](CMwNod* released) {
        released->DetachDependant(&b);
        released->DetachDependant(&a);
    };
    nod->AddRef();
    EXPECT_EQ(nod->Release(), 0u);
    EXPECT_EQ(journal, (Journal{"a released", "~n"}));
}

TEST(MwNod, a_release_inside_the_release_loop_does_not_delete_under_it)
{
    Journal journal;
    Probe* nod = new Probe("n", &journal);
    Probe d("d", &journal);
    nod->AddDependant(&d);
    d.m_OnReleased = [&](CMwNod* released) {
        // The count goes 0, 1, 0 inside the notice. The nested Release must neither delete the
        // node nor notify d again, hence the single "d released" in the journal.
        released->AddRef();
        EXPECT_EQ(released->Release(), 0u); // no dependant left yet: the outer loop decides
        released->DetachDependant(&d);
    };
    nod->AddRef();
    EXPECT_EQ(nod->Release(), 0u);
    EXPECT_EQ(journal, (Journal{"d released", "~n"}));
}

TEST(MwNod, a_dependant_that_stays_keeps_the_released_node_alive)
{
    Journal journal;
    Probe* nod = new Probe("n", &journal);
    Probe keeper("k", &journal), plain("p", &journal);
    nod->AddDependant(&keeper);
    nod->AddDependant(&plain);
    keeper.m_OnReleased = [](CMwNod*) {};
    nod->AddRef();
    // The loop has to move past the keeper to reach the other dependant, and to end although the
    // list is not empty.
    EXPECT_EQ(nod->Release(), 0u);
    EXPECT_EQ(journal, (Journal{"k released", "p released"}));
    ASSERT_EQ(nod->GetDependantCount(), 1u);
    EXPECT_EQ(nod->GetDependant(0), &keeper);
    // The count is still 0, so removing the last dependant is what finally deletes the node.
    nod->DetachDependant(&keeper);
    EXPECT_EQ(journal.back(), "~n");
}

TEST(MwNod, destruction_tells_each_listed_dependant_once)
{
    Journal journal;
    Probe* nod = new Probe("n", &journal);
    Probe a("a", &journal), b("b", &journal), c("c", &journal), late("late", &journal);
    nod->AddDependant(&a);
    nod->AddDependant(&b);
    nod->AddDependant(&c);
    a.m_OnDestroyed = [&](CMwNod* dying) {
        dying->RemoveDependant(&c); // taken out before its turn: never told
        dying->AddDependant(&late); // told in a later pass
    };
    // A direct delete bypasses Release, so no dependant gets a release notice.
    delete nod;
    // The probe's own destructor runs first; the base destructor then tells the dependants.
    EXPECT_EQ(journal, (Journal{"~n", "a destroyed", "b destroyed", "late destroyed"}));
}

TEST(MwNod, a_dependant_detaching_while_the_node_dies_deletes_nothing_twice)
{
    Journal journal;
    Probe* nod = new Probe("n", &journal); // count 0: a detach emptying its list would delete it
    Probe d("d", &journal);
    // Listed twice, d would be due two notices; the detach in its hook leaves only one.
    nod->AddDependant(&d);
    nod->AddDependant(&d);
    d.m_OnDestroyed = [&](CMwNod* dying) { dying->DetachDependant(&d); }; // takes out its second entry
    delete nod;
    EXPECT_EQ(journal, (Journal{"~n", "d destroyed"}));
}

TEST(MwNod, watcher_and_watched_die_cleanly_in_either_order)
{
    {
        CMwNod* watched = new CMwNod;
        watched->AddRef();
        Watcher* watcher = new Watcher(watched);
        // Raises the count to 2, so the first Release below only drops it to 1 and the watcher is
        // not told yet.
        watched->AddRef();
        watched->Release();
        watched->Release();               // the watcher detaches and the node dies
        EXPECT_EQ(watcher->m_Watched, nullptr);
        delete watcher;
    }
    {
        CMwNod* watched = new CMwNod;
        Watcher* watcher = new Watcher(watched);
        delete watched;                   // the watcher is told and forgets it
        EXPECT_EQ(watcher->m_Watched, nullptr);
        delete watcher;
    }
    {
        CMwNod* watched = new CMwNod;
        Watcher* watcher = new Watcher(watched);
        delete watcher;                   // leaves the list on its way out
        EXPECT_EQ(watched->GetDependantCount(), 0u);
        delete watched;
    }
}

TEST(MwNod, dependant_list_keeps_duplicates_and_swaps_the_last_into_a_removed_slot)
{
    CMwNod nod, a, b, c;
    EXPECT_FALSE(nod.TryRemoveDependant(&a)); // no list yet
    nod.RemoveDependant(&a);
    nod.AddDependant(&a);
    nod.AddDependant(&b);
    nod.AddDependant(&a);
    nod.AddDependant(&c);
    ASSERT_EQ(nod.GetDependantCount(), 4u);
    // Only the first match goes: a b a c becomes c b a, with the last entry moved into slot 0.
    EXPECT_TRUE(nod.TryRemoveDependant(&a));
    ASSERT_EQ(nod.GetDependantCount(), 3u);
    EXPECT_EQ(nod.GetDependant(0), &c);
    EXPECT_EQ(nod.GetDependant(1), &b);
    EXPECT_EQ(nod.GetDependant(2), &a);
    nod.RemoveDependant(&nod);            // not listed: nothing changes
    EXPECT_EQ(nod.GetDependantCount(), 3u);
    for (int i = 0; i < 10; ++i)
        nod.AddDependant(&b);             // grows past the first capacity of 4
    EXPECT_EQ(nod.GetDependantCount(), 13u);
    // Removes eleven entries, the early b and the ten added in the loop, leaving c and a.
    while (nod.TryRemoveDependant(&b))
    {
    }
    EXPECT_EQ(nod.GetDependantCount(), 2u);
    // a, b and c are destroyed before nod, so none may remain listed when the test ends.
    nod.RemoveDependant(&a);
    nod.RemoveDependant(&c);
    EXPECT_FALSE(nod.TryRemoveDependant(&c)); // an empty list
}

TEST(MwNod, detaching_a_watcher_that_is_not_listed_deletes_nothing)
{
    Journal journal;
    Probe nod("n", &journal);             // count 0, on the stack
    Probe stranger("s");
    // The count is 0 and the list is empty, the same state as after a last detach, yet nothing was
    // removed and so nothing may be deleted.
    nod.DetachDependant(&stranger);
    nod.AddDependant(&stranger);
    nod.AddRef();
    nod.DetachDependant(&stranger);       // count 1: stays
    EXPECT_TRUE(journal.empty());
}

TEST(MwNod, SetIdName_makes_names_of_kind_1_or_unassigned)
{
    struct Case
    {
        // Only the exact spelling "Unassigned", null and the empty string mean unassigned; a
        // longer, shorter or lower-case form is an ordinary name.
        const char* name;
        bool unassigned;
    } const cases[] = {
        {nullptr, true}, {"", true}, {"Unassigned", true}, {"Unassignedx", false},
        {"Unassigne", false}, {"Track", false}, {"unassigned", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        CTestNamed nod;
        // Starts from a numeric identifier, so that the outcome must have been written by
        // SetIdName.
        nod.m_Id = NameIdFromNumber(7);
        nod.SetIdName(c.name);
        if (c.unassigned)
            EXPECT_EQ(nod.m_Id.m_Value, 0xFFFFFFFFu);
        else
        {
            // The table's value with 0x40000000 set, which puts 1 in the top two bits: the kind 1
            // of the test's name.
            EXPECT_EQ(nod.m_Id.m_Value, CMwNodIdTable::Get().IdFromName(c.name) | 0x40000000);
            EXPECT_STREQ(nod.m_Id.GetNameChars(), c.name);
        }
    }
    CMwNod plain;
    plain.SetIdName("Track");             // no identifier storage: nothing happens
    EXPECT_EQ(plain.GetIdPtr(), nullptr);
}
