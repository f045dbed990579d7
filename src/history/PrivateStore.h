#pragma once

#include <string>

namespace vantrope {

// The history names every file and peer of the user's transfers, so only its owner may read
// it: the folder that holds it is made 0700 (missing folders above it too), the store and the
// files SQLite keeps beside it 0600. Ones made by an older version, with the umask's modes, are
// tightened. Raises SqliteError when the folder cannot be made or the store cannot be created.
void preparePrivateStore(const std::string& path);

} // namespace vantrope
