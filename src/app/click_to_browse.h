#pragma once

namespace qx {

// The logo and certificate preview boxes open their browse dialogs when clicked.
void setup_click_to_browse();

}  // namespace qx
