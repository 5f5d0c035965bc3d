#pragma once
// ImageList1: the 49 tree images of 16 x 16 pixels both trees draw from. The
// pictures are drawn by code; only their indexes carry meaning.
#include <QIcon>
#include <QPixmap>

#include <vector>

// The images by index (0..48). Built on first use; needs a running QGuiApplication.
const std::vector<QPixmap>& ImageList1();
// The icon of a tree line: Image normally, SelectedImage while it is selected.
// Indexes outside the list give an empty picture.
QIcon TreeLineIcon(int Image, int SelectedImage);
