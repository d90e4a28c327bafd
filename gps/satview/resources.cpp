// Satview's compiled-in resources: the class name (string 3), the icon (101),
// the button faces (bitmaps 105 to 108, our own; 107 released and 108
// pressed are the ones the buttons use) and menu 102.
#include "satview/satview.h"

void AddSatviewResources() {
  platform::user::ResourceTable t;
  t.strings.push_back({3, u"GPS"});
  t.icons.push_back({101, HU_SATVIEW_RES "/satview.bmp"});
  t.bitmaps.push_back({105, HU_SATVIEW_RES "/button_light.bmp"});
  t.bitmaps.push_back({106, HU_SATVIEW_RES "/button_light_pressed.bmp"});
  t.bitmaps.push_back({107, HU_SATVIEW_RES "/button.bmp"});
  t.bitmaps.push_back({108, HU_SATVIEW_RES "/button_pressed.bmp"});
  // The menu with the Exit command; the window shows no menu, so only an
  // outside sender reaches 40002.
  t.menus.push_back({102, {{IDM_EXIT, u"Exit"}}});
  platform::user::AddResources(t);
}
