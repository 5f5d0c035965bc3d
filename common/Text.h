#pragma once
// Texts of the core are single-byte Windows-1252 strings. They are converted to
// and from QString only at the form boundary (common/forms/Ansi.h).
#include <string>

using AnsiString = std::string;

// Joins a folder and a relative path written with either separator
// ("\Settings\DO7602d.ini" or "Settings/DO7602d.ini") into a POSIX path.
std::string JoinPath(const std::string& folder, const std::string& relative);
