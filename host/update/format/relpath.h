#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace pavu::update {

// Lexical clean of a "/"-separated path: drops empty and "." parts and resolves ".."
// against earlier parts. "" and "." clean to ".".
std::string cleanPath(const std::string& path);

// The cleaned form of `path` when it names something strictly inside a folder: relative,
// not ".", not climbing out with "..", free of "\", ":" and NUL (which mean something
// else on Windows). nullopt otherwise.
std::optional<std::string> localPath(const std::string& path);

// Whether a symbolic link at `linkPath` (a local path) with `target` stays inside the folder,
// reading the target as text.
bool linkStaysInside(const std::string& linkPath, const std::string& target);

// The same, following the target on disk inside the folder `root`: links already there are
// followed (".." after a link climbs from the link's target, not from where the link is),
// missing parts are read as text. A chain of more than 40 links counts as leaving.
bool linkStaysInsideFolder(const std::filesystem::path& root, const std::string& linkPath, const std::string& target);

// Double-quoted with escapes, for error messages.
std::string quote(const std::string& s);

}  // namespace pavu::update
