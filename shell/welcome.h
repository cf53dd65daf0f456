// The built-in document shown while no file is open.
#pragma once

#include <string>

// The welcome text, UTF-8, 30 lines each ending with a line feed.
const std::string& welcomeText();
