#pragma once
// A console window that Windows opened for rzpatch alone (started from Explorer) closes when
// the process ends: the last rows could not be read. Then, and only then, ask for a key first.
void KeyWaitIfOwnConsole();
