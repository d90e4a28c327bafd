// AlertPane's image table: paths below "\ResidentFlash\System\Images\".
#include "images.h"

// Lists the popup's bitmaps, each id equal to its row index; LoadImages fills in the handles and
// UnloadImages sets them back to null.
SKIN_IMAGE g_AlertPaneImages[kAlertPaneImageRows] = {
    {0, u"Common\\EWS_BG.bmp", nullptr},     {1, u"Common\\next_nor.bmp", nullptr},
    {2, u"Common\\next_press.bmp", nullptr}, {3, u"Common\\back_nor.bmp", nullptr},
    {4, u"Common\\back_press.bmp", nullptr}, {5, u"Common\\ok_nor.bmp", nullptr},
    {6, u"Common\\ok_press.bmp", nullptr},   {7, u"", nullptr},
};
