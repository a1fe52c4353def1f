// Which code page would hold the letters a set's page lacks, said the way an
// author thinks of them: by the language the letters are of, where they tell it.
#pragma once

#include <string>
#include <vector>

#include "formats/page_text.h"

struct PageAdvice {
    std::string words;       // "Polish needs code page 852", "Central European letters need code page 852" ...
    std::vector<int> pages;  // the pages that hold every character some page holds, the likeliest first
    bool some_held = false;  // whether any character is one some page holds
};

// Advice for the characters a page lacks, in texts that also hold the
// characters with: a page is advised only if it holds them all, so that
// moving the set there loses none of its other letters.
PageAdvice advise_page(const std::vector<char32_t>& lacking, const std::vector<char32_t>& with = {});

// The problem of texts with characters their set's page lacks: "'ę', 'ł' cannot
// be stored in this set (code page 437, United States); Polish needs code page 852".
std::string lacking_problem(const PageConversion& conversion);
