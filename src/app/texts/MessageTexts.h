#pragma once

#include <QString>

#include <string>
#include <vector>

namespace vantrope {

// The pieces that the window's messages share, so that each is said one way everywhere.

// A size in decimal units with one decimal, as file managers show sizes: "850 B", "12.4 MB".
QString dataSizeText(long long bytes);

// Names a line each, escaped as everywhere that a peer's or a file's text is shown: at most
// listed of them, then 「ほか 2 件」.
QString nameLines(const std::vector<std::string>& names, int listed);

} // namespace vantrope
