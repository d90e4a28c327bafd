// Trackmark's image table: paths below "\ResidentFlash\System\Images\", the
// "parkling" spellings as the files are named.
#include "images.h"

// Pairs each image id with a bitmap path and a handle that starts out null. In rows 0 to 22 the id
// equals the row index, so a new picture in the middle would shift the ids after it. Ids 1 to 12
// are pairs, the odd id for the _nor picture and the next even id for _sel. The two numbered
// series follow: picture n is id 12 + n on the left and 17 + n on the right, so number 3 is 15 or
// 20.
SKIN_IMAGE g_TrackmarkImages[kTrackmarkImageRows] = {
    {0, u"", nullptr},
    {1, u"Rearguide\\parkling_save_nor.bmp", nullptr},
    {2, u"Rearguide\\parkling_save_sel.bmp", nullptr},
    {3, u"Rearguide\\parkling_exit_nor.bmp", nullptr},
    {4, u"Rearguide\\parkling_exit_sel.bmp", nullptr},
    {5, u"Rearguide\\parkling_right_nor.bmp", nullptr},
    {6, u"Rearguide\\parkling_right_sel.bmp", nullptr},
    {7, u"Rearguide\\parkling_left_nor.bmp", nullptr},
    {8, u"Rearguide\\parkling_left_sel.bmp", nullptr},
    {9, u"Rearguide\\parking_line_turn_d_nor.bmp", nullptr},
    {10, u"Rearguide\\parking_line_turn_d_sel.bmp", nullptr},
    {11, u"Rearguide\\parking_line_turn_u_nor.bmp", nullptr},
    {12, u"Rearguide\\parking_line_turn_u_sel.bmp", nullptr},
    {13, u"Rearguide\\img_parking_left_1.bmp", nullptr},
    {14, u"Rearguide\\img_parking_left_2.bmp", nullptr},
    {15, u"Rearguide\\img_parking_left_3.bmp", nullptr},
    {16, u"Rearguide\\img_parking_left_4.bmp", nullptr},
    {17, u"Rearguide\\img_parking_left_5.bmp", nullptr},
    {18, u"Rearguide\\img_parking_right_1.bmp", nullptr},
    {19, u"Rearguide\\img_parking_right_2.bmp", nullptr},
    {20, u"Rearguide\\img_parking_right_3.bmp", nullptr},
    {21, u"Rearguide\\img_parking_right_4.bmp", nullptr},
    {22, u"Rearguide\\img_parking_right_5.bmp", nullptr},
    {0, u"", nullptr},
};
