// The launcher's short way to a Tessuro already running in this session.
#pragma once

// Hands the run to the running Tessuro, when there is one: document (or, when null, a request to
// show its window) goes to it over the session bus as the desktop's "Open" ("Activate"), and
// true says this process has nothing left to do. GIO is loaded for this alone, so the window's
// toolkit and web engine are never loaded by a run that only passes a document on. False when
// no Tessuro answers (none runs, no session bus): the window program then starts, and still
// joins one that started meanwhile.
bool handToRunningInstance(const char* document);
