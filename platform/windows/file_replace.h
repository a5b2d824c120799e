#pragma once
// Removes the temporary file of every replacement still pending (text_file_host.cpp), leaving
// each target as it was. Safe to call from the console's control thread.
void FileReplaceAbandonAll();
