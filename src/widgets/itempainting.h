#pragma once
#include "core/picturefit.h"

class QPainter;
class QStyleOption;

// The program's own look for items and pictures: free functions without state that leave
// the painter as they found it.

// Background of a selected, hovered or pressed item; nothing for any other state.
void paintItemBackground(QPainter *painter, const QStyleOption &option, bool rounded);

// frameImage, which users' pictures need without any window, is in core/picturefit.h.
