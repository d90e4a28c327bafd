// The companion programs' own image tables for the skin generator.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "afxwin.h"

// Every (id, path) of Trackmark's and AlertPane's tables.
std::vector<std::pair<int, std::string>> CompanionImages();
// The size of a picture these programs fix; false for any other. Names in lower case.
bool CompanionPictureSize(const std::string& lowerName, int* w, int* h);
// Paints such a picture on an 800x480-or-smaller 32-bit DC; false for any other.
bool PaintCompanionPicture(HDC dc, int w, int h, const std::string& lowerName);
