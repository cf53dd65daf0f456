// A build without the web self-check: the command line refuses "--self-test-web" before any
// run starts, so no result folder is ever set and the dispatcher never calls these.
#include "selfcheck/web_self_check.h"

void onRendered(Shell&, const nlohmann::json&) {}
void onExportWritten(Shell&) {}
void failWebSelfCheck(Shell&, const std::string&) {}
