#pragma once
// Where a download from the page lands: a plain file name in the user's download folder, never
// over an existing file. The web view refuses to overwrite, so a second download of the same
// name would fail silently; the next free name ("report (2).csv") is taken instead.

#include <functional>
#include <string>
#include <string_view>

namespace velmora::downloads {

// The suggested name reduced to a plain file name: no folders, no leading dots, no control
// characters; "download" when nothing is left.
std::string plain_file_name(std::string_view suggested);

// The first of "name.ext", "name (2).ext", "name (3).ext", … that `taken` does not report,
// or an empty text when every name up to 1000 is taken.
std::string free_file_name(std::string_view name, const std::function<bool(const std::string&)>& taken);

}  // namespace velmora::downloads
