#pragma once

#include <string>

#include "web/context.hpp"

namespace velbrook::swaggerui {

// Serves the UI's files and the document registered under `instanceName`. The file is named by
// the first occurrence of a known file name in the raw request target (path and query); the text
// before it, as seen in the first request served, becomes the prefix under which the files are
// served. doc.json and index.html are answered under any prefix. A target naming no known file,
// or a file outside the prefix: 404 "Not Found".
web::Handler uiHandler(std::string instanceName);

}  // namespace velbrook::swaggerui
