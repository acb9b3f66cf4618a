// The add-in's blocks cut out of the text of a protk.dat.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Cuts the add-in blocks out of text in the ANSI code page in one pass, with
// the result of cutting the first block, searching again from the start and
// so on: a cut can join the text around it into a further "name KESTROVANE".
// The text is searched character by character: under a double-byte code page
// no match begins on the second byte of a character.
class BlockCutter {
public:
    explicit BlockCutter(const std::string& text);

    // The text without the add-in's blocks. Call once.
    std::string cut();
    // How many blocks cut() took out.
    std::size_t cuts() const { return cuts_; }
    // How many times the add-in's name stands in the text, each found where
    // cut() would find a block's start: a block of the add-in, whole or not.
    std::size_t names() const;

private:
    static constexpr std::string_view kName = "name KESTROVANE";
    static constexpr std::string_view kEndLine = "\nend\n";

    std::size_t next(std::size_t i) const;
    template <typename Match>
    std::size_t find(std::size_t from, Match match) const;
    void keep(std::size_t from, std::size_t to);
    std::size_t joinedName(std::size_t pos) const;
    bool nameLineAt(std::size_t i) const;
    template <typename Match>
    std::size_t findFrom(std::size_t from, std::size_t& found, std::size_t& searchedFrom, Match match) const;
    std::size_t blockEnd(std::size_t nameEnd);

    const std::string& text_;
    bool lead_[256] = {};
    std::string kept_;
    std::vector<bool> starts_;  // for each byte kept: a character starts there
    std::size_t endLine_ = std::string::npos, endLineFrom_ = std::string::npos;
    std::size_t nameLine_ = std::string::npos, nameLineFrom_ = std::string::npos;
    std::size_t cuts_ = 0;
};
