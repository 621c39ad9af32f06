// Support of the script tests: a reference holder, the main flush's text, and the round trip of a
// script node through the test archive (node references in the Kvn body shape). Bytes in hex
// come from the object model's Bin.
#pragma once

#include "objectmodel/MwNod.h"
#include "tests/objectmodel/MwTestArchive.h"
#include "tests/objectmodel/MwTestSupport.h"      // Bin, TakeLog

#include <string>

// Holds one reference to a node for a test's scope.
template <class T> class TScriptRef
{
public:
    TScriptRef() = default;
    explicit TScriptRef(T* nod) : m_Nod(nod)
    {
        if (m_Nod)
            m_Nod->AddRef();
    }
    ~TScriptRef() { Reset(); }
    TScriptRef(const TScriptRef&) = delete;
    TScriptRef& operator=(const TScriptRef&) = delete;
    TScriptRef(TScriptRef&& other) noexcept : m_Nod(other.m_Nod) { other.m_Nod = nullptr; }

    T* Get() const { return m_Nod; }
    T* operator->() const { return m_Nod; }
    T& operator*() const { return *m_Nod; }
    void Reset()
    {
        if (T* nod = m_Nod)
        {
            m_Nod = nullptr;
            nod->Release();
        }
    }

private:
    T* m_Nod = nullptr;
};

// What the main flush gathered since it was made or last taken.
class CScriptLog
{
public:
    CScriptLog() { CClassicLog::ClearPrimaryText(); }
    ~CScriptLog() { CClassicLog::ClearPrimaryText(); }

    std::string Take() { return TakeLog(); }
    // Occurrences of what in the text gathered so far (which is taken).
    size_t Count(const std::string& what)
    {
        const std::string text = Take();
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    }
};

// The node's chunk loop as the test archive writes a main node (mode flag set: the 'R' form).
inline std::string WriteScript(CMwNod* node, bool modeFlag = true, bool text = false)
{
    CMwTestArchive archive(text, modeFlag);
    archive.WriteMain(node);
    return archive.Bytes();
}

// A new node of classId read from bytes written by WriteScript; null (the failure logged) when
// the load fails.
template <class T> TScriptRef<T> ReadScript(const std::string& bytes, bool modeFlag = true, bool text = false)
{
    TScriptRef<T> node(static_cast<T*>(CreateNodByClassId(T::kClassId)));
    try
    {
        CMwTestArchive archive(bytes, text, modeFlag);
        archive.ReadMain(node.Get());
    }
    catch (const CClassicBufferException&)
    {
        return TScriptRef<T>();
    }
    return node;
}
