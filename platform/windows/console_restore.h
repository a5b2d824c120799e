#pragma once
// For the ends that bypass ProcessEnd (the console window closed, a crash): puts the console's
// input mode, cursor and attribute back as they were. Does nothing off a console.
void PresenterRestoreConsole();
