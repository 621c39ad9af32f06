// Text operations on engine paths: UTF-16, '\' separators, folders ending in '\'. Nothing here
// touches the disk. '/' is accepted where noted and becomes '\'.
//
//   path        "C:\Game\Default.SystemConfig.Kvn"
//   drive       "C:"          only a letter and ':' at the very start; a Linux path has none
//   folder      "\Game\"      up to the last '\'
//   name        "Default"     up to the first '.' after the folder
//   ext         ".SystemConfig.Kvn"
//   classExt    "SystemConfig"  the word before a final ".Kvn"
//
// Case is ignored through ClassicFoldCase, the fold of every other name comparison.
#pragma once

#include "utilities/ClassicString.h"

// Any out may be null, and any may be the string the path view points into.
void SplitPath(const CClassicStringIntView& path, CClassicStringInt* drive, CClassicStringInt* folder,
               CClassicStringInt* name, CClassicStringInt* ext, CClassicStringInt* classExt);
CClassicStringInt GetPathName(const CClassicStringIntView& path);   // SplitPath's name
CClassicStringInt GetPathDrive(const CClassicStringIntView& path);  // SplitPath's drive
CClassicStringInt GetPathFolder(const CClassicStringIntView& path); // drive + folder

// From the last '.' on; empty when there is none or a '\' follows it.
CClassicStringInt GetPathExtension(const CClassicStringIntView& path);
bool IsKvnFileName(const CClassicStringIntView& name);   // more than 4 units, ending in ".kvn"

void NormalizeSlashes(CClassicStringInt& path, bool addTrailing); // '/' to '\', then a final '\' if asked
// False when full does not start with base; else out is the rest of full. out may be full.
bool MakeRelative(const CClassicStringIntView& full, const CClassicStringIntView& base, CClassicStringInt& out);
// " * < > ? | become '_', and so do : \ / unless keepSeparators (a kept '/' becomes '\').
void SanitizeFileName(CClassicStringInt& out, const CClassicStringIntView& name, bool keepSeparators);
void JoinPath(CClassicStringInt& path, const CClassicStringIntView& name); // appends name, then '\' unless it ends in one
void RemoveTrailingSeparators(CClassicStringInt& path);                   // every final '\' and '/'
// Moves the first component of path, with the separators around it, into out: the leading
// ones ("\\" of a network path, "\" of a Linux one) and the run after it. path keeps the rest.
void SplitFirstComponent(CClassicStringInt& path, CClassicStringInt& out);
