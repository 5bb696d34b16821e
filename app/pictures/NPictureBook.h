#pragma once
// The pictures of the working folder that the dialogs, the calibrations and
// the production page show ("CalImages/...", "images/message/..."): drawn
// here, simply, as plain line drawings without words, so that every picture
// the program names exists on every machine whatever its language. The build
// writes them once (arvex-pictures) and the machine's working folder gets a
// copy.

#include <filesystem>
#include <string>
#include <vector>

namespace NPictures {

// Every picture's path relative to the working folder, in a fixed order.
std::vector<std::string> PictureNames();

// Draws the picture of that name as PNG bytes; empty for a name that is not
// in PictureNames().
std::vector<unsigned char> DrawPicture(const std::string& name);

// Writes every picture below the folder (sub-folders made as needed). Returns
// the number written; throws std::runtime_error when a file cannot be written.
std::size_t WritePictures(const std::filesystem::path& folder);

// Width and height of every picture, in pixels.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

} // namespace NPictures
