// File names resolved against the data folder, finding the data folder of an installed
// program, and opening a web address in the browser.
#pragma once

#include <string>

// Resolves a file name against the data root ("data/" by default):
// - with the data folder bypassed, the name comes back unchanged;
// - a relative name gets the root put in front of it as plain text (no separator is
//   added); names beginning with "/", with a drive letter ("D:...") or already with the
//   whole root are left as they are; an empty name gives the root itself;
// - with a fallback root set, a relative name whose file is missing under the root but
//   present under the fallback gets the fallback instead;
// - with absolute = true a result that does not begin with "/" is joined to the working
//   directory with "/". Should the working directory be unreadable (removed, say), a
//   warning is logged and the relative result is returned.
std::string ofDataPath(std::string name, bool absolute = false);

// Replaces the data root. A root that should act as a folder must end in "/" itself.
void ofSetDataRoot(std::string root);

// Switches the data root on (the default) or off for ofDataPath.
void ofUseDataFolder();
void ofBypassDataFolder();

// Folder of the running executable (from /proc/self/exe, symbolic links resolved), or
// empty when it cannot be read.
std::string ofExecutableFolder();

// Data root of a program installed as `<prefix>/bin/<program>`: `<prefix>/share/<program>/data/`
// for the executable folder `<prefix>/bin`. Empty for an empty folder.
std::string ofInstalledDataRoot(const std::string& executableFolder, const std::string& program);

// Sets where files missing under the data root are looked for (an installed program's
// own data folder), file by file: a data folder that lacks some of them still gets them.
// True when `fallback` is a folder and was set; an empty text removes the fallback.
bool ofFallBackToDataRoot(const std::string& fallback);

// The text with control characters written as escapes (`\n`, `\r`, `\t`, `\x1b`...), for console
// lines: a file or device name from outside cannot break or forge a line. Other bytes
// (UTF-8 included) stay as they are.
std::string ofPrintablePath(const std::string& text);

// Opens an "http://" address with the desktop's default handler (xdg-open), without
// waiting for it. Any other address ("https://" included) logs the warning
// "ofLaunchBrowser: url must begin http://" and opens nothing; an opener that cannot be
// started is logged as a warning too.
void ofLaunchBrowser(std::string address);
