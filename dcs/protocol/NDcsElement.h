#pragma once
// Base of every element of the lens Data Communication Standard (DCS):
// framing byte constants and the text helpers every record and packet uses.

#include <string>
#include <vector>

class NDcsElement {
public:
    static constexpr char mStartOfMessage = 0x1C; // FS: first byte of a framed packet
    static constexpr char mEndOfMessage = 0x1D;   // GS: last byte of a framed packet
    static constexpr char mCRC = 0x1E;            // RS: between the records and the CRC record
    static constexpr char mACK = 0x06;            // positive acknowledgement
    static constexpr char mNACK = 0x15;           // negative acknowledgement
    static constexpr char mESC = 0x1B;            // a GS right behind it does not end a message
    static constexpr char mEOF = 0x1A;            // SUB: removed from received text
    static const std::string mEOL;                // "\r\n": ends every rendered record line

    NDcsElement() = default;
    NDcsElement(const NDcsElement&) = default;
    NDcsElement& operator=(const NDcsElement&) = default;
    virtual ~NDcsElement() = default;

    // The text without leading and trailing blanks (0x20 only).
    static std::string Trim(const std::string& text);
    // Every character upper-cased with the C library's toupper.
    static std::string Ucase(const std::string& text);
    // Splits the trimmed text into `out` and returns the number of fields.
    // With the separator text ";" (field mode) empty fields are kept and a text
    // ending in semicolons (or an empty text) gets exactly one trailing empty
    // field; with any other separator text (token mode) the fields are the
    // non-empty runs of non-separator characters.
    static unsigned int Split(const std::string& text, const std::string& separators,
                              std::vector<std::string>& out);
    // The text without FS, RS, GS and SUB bytes, and without NUL bytes at its end.
    static std::string RemoveSpecialChars(const std::string& text);
};
