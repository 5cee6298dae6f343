// Helpers that act on the art under work (ModelManager::model). Main thread.
#pragma once

#include "library/ModelManager.h"

#include <QImage>

// Writes a picked picture as the input file of the art under work, replacing any file there, when there is
// such an art with a living input and the picture is wider than 50 points. The input field itself is not
// assigned. A picture that is too small or cannot be written leaves the previous file. Answers whether the
// file was written, so a screen moves on only with a stored photo.
bool storeInputPicture(const QImage& picture);
bool storeInputPicture(ModelManager& manager, const QImage& picture);

// Just before the progress screen opens: stores the picture as above, then prepares the shared loading-effect
// processor with it. An absent picture changes nothing.
void storeInputPictureAndPrepare(const QImage& picture);
