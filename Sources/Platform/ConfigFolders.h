#pragma once
// The folders in which per-user and all-users settings live (the XDG base directories), read from
// the environment each time they are asked for.
#include <string>

namespace tml::configFolders {

// $XDG_CONFIG_HOME when it is an absolute path, else the home folder ($HOME, or the user database's
// entry) followed by "/.config". Without a trailing slash. False when no home folder is known.
bool userFolder(std::string& out);

// The first absolute entry of $XDG_CONFIG_DIRS, else "/etc/xdg". Without a trailing slash.
std::string commonFolder();

} // namespace tml::configFolders
