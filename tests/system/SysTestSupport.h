// Helpers of the System engine's tests: scratch folders in both path forms and string contents as
// std strings.
#pragma once

#include "tests/platform/PlatformTestSupport.h"

#include "platform/fs/Path.h"
#include "utilities/ClassicString.h"

#include <string>

namespace sys_test
{

using platform_test::ModeOf;
using platform_test::ReadText;
using platform_test::ScopedEnv;
using platform_test::WriteText;

inline std::string S(const CClassicString& s) { return std::string(s.Text(), s.Length()); }
inline std::u16string W(const CClassicStringInt& s) { return std::u16string(s.Text(), s.Length()); }
inline CClassicStringInt I(const std::u16string& s) { return CClassicStringInt(CClassicStringIntView(s.data(), u32(s.size()))); }

// The test's empty scratch folder: native (no final '/') and engine form (with its final '\').
struct Scratch
{
    std::string m_Native = platform_test::ScratchFolder();
    std::u16string m_Engine = platform::ToEngineForm(m_Native) + u"\\";

    std::string N(const std::string& relative) const { return m_Native + "/" + relative; }
    CClassicStringInt P(const std::u16string& relative) const { return I(m_Engine + relative); }
};

} // namespace sys_test
