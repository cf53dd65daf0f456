// The launcher's short way to a Tessuro already running in this session.
#pragma once

// Hands the run to the running Tessuro, when there is one: document (or, when null, a request to
// show its window) goes to it over the session bus as the desktop's "Open" ("Activate"), and
// true says this process has nothing left to do. The launcher speaks the bus's protocol itself
// on its socket: no library is loaded for it, and the window's toolkit and web engine never are
// by a run that only passes a document on. False when no Tessuro answers (none runs, no session
// bus, an address of a kind only GIO speaks): the window program then starts, and still joins
// one that started meanwhile.
bool handToRunningInstance(const char* document);
