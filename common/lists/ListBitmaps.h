#pragma once
// The pictures of the lists: bitmap 502 (the normal 32-pixel pictures) and
// the small strips 504-524 of the tables, two 16-pixel pictures each: 0 a
// row, 1 a marked (inactive) row, on the magenta mask colour. Registered
// once as bitmap resources; a program's own bitmaps of those ids are kept.
void RegisterListBitmaps();
