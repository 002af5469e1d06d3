/*
 * Walks the text once, character by character, through a small state machine that collects a
 * lexeme and hands it to setToken() when it ends. The state, the lexeme and the previous character
 * live only for one call. setToken() picks the token type from the lexeme's own characters, not
 * from the state, and merges runs of line breaks by looking at the last token in the list.
 */
#include "engine/particle3d/PUScriptLexer.h"

#include "engine/foundation/Log.h"

#include <new>

namespace ge {

namespace {
// PossibleComment means a single '/' has been read at the start of a lexeme; the next character
// decides between a comment and a word.
enum class State {
    Ready,
    LineComment,
    BlockComment,
    Word,
    Variable,
    Quote,
    PossibleComment
};

bool isNewline(char c)
{
    return c == '\r' || c == '\n';
}
bool isWhitespace(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

void deletePUScriptTokens(PUScriptTokenList& tokens)
{
    for (PUScriptToken* token : tokens)
        delete token;
    tokens.clear();
}

void PUScriptLexer::tokenize(const std::string& text, const std::string& source, PUScriptTokenList& tokens)
{
    State state = State::Ready;
    std::string lexeme;
    int line = 1;
    char last = 0;

    // Word and variable lexemes end at a blank, a line break, a brace or a colon.
    auto wordCharacter = [&](char c) {
        if (isNewline(c)) {
            // The pending word goes out before the character that ended it, which keeps tokens in
            // text order. The lexeme needs no clearing, since Ready assigns it afresh.
            setToken(lexeme, line, source, tokens);
            setToken(std::string(1, c), line, source, tokens);
            state = State::Ready;
        } else if (isWhitespace(c)) {
            setToken(lexeme, line, source, tokens);
            state = State::Ready;
        } else if (c == ':' || c == '{' || c == '}') {
            setToken(lexeme, line, source, tokens);
            setToken(std::string(1, c), line, source, tokens);
            state = State::Ready;
        } else {
            // Slashes, quotes and '$' inside a word are ordinary characters, so a path such as
            // fx/smoke.png stays one token.
            lexeme += c;
        }
    };

    for (char c : text) {
        switch (state) {
        case State::Ready:
            if (last == '/' && c == '/') {
                lexeme.clear();
                state = State::LineComment;
            } else if (last == '/' && c == '*') {
                lexeme.clear();
                state = State::BlockComment;
            } else if (c == '"') {
                lexeme = c;
                state = State::Quote;
            } else if (isNewline(c)) {
                lexeme = c;
                setToken(lexeme, line, source, tokens);
            } else if (c == '$') {
                lexeme = c;
                state = State::Variable;
            } else if (!isWhitespace(c)) {
                lexeme = c;
                state = c == '/' ? State::PossibleComment : State::Word;
            }
            break;
        case State::LineComment:
            if (isNewline(c))
                state = State::Ready;
            break;
        case State::BlockComment:
            if (c == '/' && last == '*')
                state = State::Ready;
            break;
        case State::Word:
        case State::Variable: wordCharacter(c); break;
        case State::Quote:
            // A backslash is held back until the next character: \" adds only the quote and does
            // not end the string, while \n adds both the backslash and the n.
            if (c == '\\') {
                // Nothing yet: what follows decides.
            } else if (last == '\\' && c == '"') {
                lexeme += c;
            } else if (c == '"') {
                lexeme += c;
                setToken(lexeme, line, source, tokens);
                state = State::Ready;
            } else if (last == '\\') {
                lexeme += '\\';
                lexeme += c;
            } else {
                lexeme += c;
            }
            break;
        case State::PossibleComment:
            if (c == '/') {
                lexeme.clear();
                state = State::LineComment;
            } else if (c == '*') {
                lexeme.clear();
                state = State::BlockComment;
            } else {
                // The slash is already in the lexeme, so the word carries on from it; the
                // character still goes through wordCharacter() because it may end the word at
                // once.
                state = State::Word;
                wordCharacter(c);
            }
            break;
        }
        // CR LF counts as one line break.
        if (c == '\r' || (c == '\n' && last != '\r'))
            ++line;
        last = c;
    }

    // The text may end without a blank or line break, so the last word is flushed here.
    if ((state == State::Word || state == State::Variable) && !lexeme.empty())
        setToken(lexeme, line, source, tokens);
    else if (state == State::Quote)
        log("Exception");
}

void PUScriptLexer::setToken(const std::string& lexeme, int line, const std::string& source, PUScriptTokenList& tokens)
{
    int type = TID_WORD;
    if (lexeme.size() == 1 && isNewline(lexeme[0])) {
        // CR LF arrives as two line breaks and blank lines as several; each run leaves one token.
        if (!tokens.empty() && tokens.back()->type == TID_NEWLINE)
            return;
        type = TID_NEWLINE;
    } else if (lexeme == "{") {
        // A quoted brace keeps its quotes in the lexeme, so it cannot match here.
        type = TID_LBRACE;
    } else if (lexeme == "}") {
        type = TID_RBRACE;
    } else if (lexeme == ":") {
        type = TID_COLON;
    } else if (!lexeme.empty() && lexeme[0] == '$') {
        type = TID_VARIABLE;
    } else if (lexeme.size() >= 2 && lexeme.front() == '"' && lexeme.back() == '"') {
        // The length test keeps a lone quote character, which is both front and back, from
        // counting as a quoted string.
        type = TID_QUOTE;
    }
    auto* token = new (std::nothrow) PUScriptToken;
    if (!token)
        return;
    token->lexeme = lexeme;
    token->file = source;
    token->type = type;
    token->line = line;
    tokens.push_back(token);
}

} // namespace ge
