/*
 * Keeps eleven volume levels as decimal text, one per line; when the file cannot be opened, the
 * table's current values are written out as its first contents.
 */
#include "shell/volume_file.h"

#include <cstdio>

#include "kernel/files.h"

bool ReadVolumeFile(const char* path, int (&table)[11]) {
  FILE* f = fopen(path, "r");
  if (!f) return false;
  for (int& level : table) {
    int value;
    // A short or malformed file still counts as read; the remaining levels keep their values.
    if (fscanf(f, "%d", &value) != 1) break;
    level = value;
  }
  fclose(f);
  return true;
}

bool WriteVolumeFile(const char* path, const int (&table)[11]) {
  FILE* f = fopen(path, "w");
  if (!f) return false;
  bool ok = true;
  for (int level : table) ok = fprintf(f, "%d\n", level) > 0 && ok;
  return fclose(f) == 0 && ok;
}

void LoadOrWriteVolumeFile(const char* path, int (&table)[11]) {
  if (!ReadVolumeFile(path, table)) WriteVolumeFile(path, table);
}
