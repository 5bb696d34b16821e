// Draws the pictures of the working folder into the folder given:
//   arvex-pictures <folder>
#include "app/pictures/NPictureBook.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: arvex-pictures <folder>" << std::endl;
        return 2;
    }
    try {
        const std::size_t count = NPictures::WritePictures(argv[1]);
        std::cout << count << " pictures in " << argv[1] << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "arvex-pictures: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
