#pragma once

#include <string>
#include <vector>

// The files a write makes, under the fixed names it gives them, numbered 0 to 3: its copy beside
// the settings file (c:\dxerror.N.new), the old file's second name while the copy takes its place
// (c:\dxerror.N.old) and the proof of a change in place (%TEMP%\kastru-proof.N.tmp). A write ended
// in the middle may leave them; the next program's write removes them.
namespace made_files {

enum Kind { kCopy, kOldFile, kProof };
inline constexpr Kind kKinds[] = {kCopy, kOldFile, kProof};
inline constexpr int kNumbers = 4;

// The folder a file of that kind is made in, with its backslash at the end: c:\ or %TEMP%.
std::string Folder(Kind kind);
// Its name there, where `number` is one below kNumbers or a wildcard ("?", "*").
std::string Name(Kind kind, const std::string &number);
std::string Path(Kind kind, const std::string &number);

// The names of the files found now at Path(kind, number), with `number` a wildcard.
std::vector<std::string> Found(Kind kind, const std::string &number = "?");

} // namespace made_files
