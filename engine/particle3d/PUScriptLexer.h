#pragma once
// Splits a particle or material script into tokens: words, quoted strings,
// variables, braces, colons and line breaks; comments are dropped.

#include <string>
#include <vector>

namespace ge {

enum PUScriptTokenType {
    TID_LBRACE = 0,
    TID_RBRACE,
    TID_COLON,
    TID_VARIABLE,
    TID_WORD,
    TID_QUOTE,
    TID_NEWLINE,
};

struct PUScriptToken {
    std::string lexeme; // as lexed: quotes and the "$" of a variable kept
    std::string file;
    int type = TID_WORD;
    int line = 0;
};

using PUScriptTokenList = std::vector<PUScriptToken*>;

// Deletes every token of the list and empties it.
void deletePUScriptTokens(PUScriptTokenList& tokens);

class PUScriptLexer {
public:
    // Appends the tokens of the whole text (NUL bytes included); source is
    // copied into every token. An unterminated quote is dropped with a log line.
    void tokenize(const std::string& text, const std::string& source, PUScriptTokenList& tokens);

    // Classifies one finished lexeme and appends its token; a line break right
    // after another line break token is dropped.
    void setToken(const std::string& lexeme, int line, const std::string& source, PUScriptTokenList& tokens);
};

} // namespace ge
