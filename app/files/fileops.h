#pragma once

#include <QString>

#include <filesystem>
#include <system_error>

class QFileInfo;

namespace velmora::fileops {

// A path as the standard library's file functions take it.
std::filesystem::path native(const QString& path);

// The system's reason for a refused file operation, in German.
QString reason(const std::error_code& error);

// A path for messages, with the separators of the system.
QString shown(const QString& path);

} // namespace velmora::fileops
