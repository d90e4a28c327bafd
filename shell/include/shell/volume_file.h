// The players' volume files: eleven signed levels, one "%d" a line, at a
// path without a leading backslash.
#pragma once

#include "kernel/types.h"

// Reads the file into table, level by level; a value that cannot be read
// keeps that level and the later ones. False when the file is missing or
// cannot be opened.
bool ReadVolumeFile(const char* path, int (&table)[11]);
// Writes the table, one "%d\n" a line; false when the file cannot be written.
bool WriteVolumeFile(const char* path, const int (&table)[11]);
// What the players' constructors do: read the file, or write the table to it.
void LoadOrWriteVolumeFile(const char* path, int (&table)[11]);
