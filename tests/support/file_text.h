#pragma once

#include <optional>
#include <string>

// Every byte of the file at `path`, read with any sharing; nothing where it cannot be opened.
std::optional<std::string> FileText(const std::string &path);
