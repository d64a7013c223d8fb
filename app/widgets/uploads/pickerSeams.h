#pragma once

// Points the account editor's picture and wallpaper choices at the image
// picker and the drive picker.
void installUploadPickers();
