/*
 * Parses metamap text in one recursive-descent pass and calls a MetamapActions method for each
 * element as soon as it is read; no syntax tree is kept. parseMetamap takes the process-wide lock,
 * links the actions to the parser so raiseError can stop the parse, runs it, and unlinks them.
 * Strings handed to actions live in three bounded NyraStringStack buffers that a Scope rolls back
 * after each item, so later pushes reuse that space. The first error, syntax or action, sets the
 * outcome and is reported once with line, column and offset; each step tests running() after its
 * action, so the parse stops there.
 */
#include "update/metamap/nyraparser.h"

#include <cstdio>
#include <mutex>
#include <string_view>

#include "update/metamap/nyralexer.h"

namespace {

enum class Keyword {
  kNone,
  kVersion,
  kNyra,
  kPlatform,
  kMime,
  kLocator,
  kSource,
  kIndexed,
  kPeer,
  kGroup,
  kRom,
  kPackage,
  kMap,
  kMailto,
  kSmtp,
  kAttention,
  kRootPath,
  kSourcePath,
  kSupportUrl,
  kSiteUrl,
  kDeveloper,
  kDeveloperUrl,
  kProduct,
  kBundle,
  kName,
  kMd5,
  kSize,
  kNoupdate,
  kAutoextract,
  kBootstrap,
  kFrom,
  kResource,
  kReadonly,
  kProcbin,
  kServers,
  kSignature,
  kTrue,
  kFalse,
};

struct Spelling {
  std::string_view text;
  Keyword keyword;
};

// Every spelling the language knows; keywords are case-sensitive.
constexpr Spelling kSpellings[] = {
    {"version", Keyword::kVersion},
    {"nyra", Keyword::kNyra},
    {"platform", Keyword::kPlatform},
    {"mime", Keyword::kMime},
    {"MIME", Keyword::kMime},
    {"locator", Keyword::kLocator},
    {"source", Keyword::kSource},
    {"indexed", Keyword::kIndexed},
    {"peer", Keyword::kPeer},
    {"group", Keyword::kGroup},
    {"CD", Keyword::kRom},
    {"cd", Keyword::kRom},
    {"DVD", Keyword::kRom},
    {"dvd", Keyword::kRom},
    {"package", Keyword::kPackage},
    {"map", Keyword::kMap},
    {"mailto", Keyword::kMailto},
    {"SMTP", Keyword::kSmtp},
    {"attention", Keyword::kAttention},
    {"attn", Keyword::kAttention},
    {"rootpath", Keyword::kRootPath},
    {"rootPath", Keyword::kRootPath},
    {"sourcepath", Keyword::kSourcePath},
    {"sourcePath", Keyword::kSourcePath},
    {"supporturl", Keyword::kSupportUrl},
    {"supportURL", Keyword::kSupportUrl},
    {"siteurl", Keyword::kSiteUrl},
    {"siteURL", Keyword::kSiteUrl},
    {"developer", Keyword::kDeveloper},
    {"developerurl", Keyword::kDeveloperUrl},
    {"developerURL", Keyword::kDeveloperUrl},
    {"product", Keyword::kProduct},
    {"bundle", Keyword::kBundle},
    {"name", Keyword::kName},
    {"md5", Keyword::kMd5},
    {"size", Keyword::kSize},
    {"noupdate", Keyword::kNoupdate},
    {"autoextract", Keyword::kAutoextract},
    {"bootstrap", Keyword::kBootstrap},
    {"from", Keyword::kFrom},
    {"resource", Keyword::kResource},
    {"res", Keyword::kResource},
    {"readonly", Keyword::kReadonly},
    {"READONLY", Keyword::kReadonly},
    {"procbin", Keyword::kProcbin},
    {"PROCBIN", Keyword::kProcbin},
    {"servers", Keyword::kServers},
    {"signature", Keyword::kSignature},
    {"true", Keyword::kTrue},
    {"TRUE", Keyword::kTrue},
    {"yes", Keyword::kTrue},
    {"YES", Keyword::kTrue},
    {"y", Keyword::kTrue},
    {"Y", Keyword::kTrue},
    {"false", Keyword::kFalse},
    {"FALSE", Keyword::kFalse},
    {"no", Keyword::kFalse},
    {"NO", Keyword::kFalse},
    {"n", Keyword::kFalse},
    {"N", Keyword::kFalse},
};

// A linear search; the first-character test skips most spellings before the full comparison. Only
// an exact match counts, so "Mime" is not a keyword, while one-letter words such as "y" and "n"
// are.
Keyword keywordOf(std::string_view word) {
  if (word.empty()) return Keyword::kNone;
  for (const Spelling& spelling : kSpellings)
    if (spelling.text[0] == word[0] && spelling.text == word) return spelling.keyword;
  return Keyword::kNone;
}

// Checks only the first character; callers pass a run from word(), so the rest is letters, digits
// or underscores. Keywords pass as well, so identifier() accepts a name spelled like a keyword.
bool isIdentifier(std::string_view word) {
  return !word.empty() && (isLetter(word[0]) || word[0] == '_');
}

// Unquoted file names take word characters, every byte from 0x7F up and the listed punctuation;
// space, quotes, '*', ',', braces, brackets and control characters end the name.
bool isFileChar(unsigned char c) {
  if (isWordChar(c) || c >= 0x7F) return true;
  for (const char allowed : std::string_view("-.!#$%&()/\\^`~+@:;="))
    if (c == static_cast<unsigned char>(allowed)) return true;
  return false;
}

// Inside a double-quoted path, a tab, line feed or '*' ends the run, so the closing-quote check in
// quoted() fails at that character.
bool isQuotedFileChar(unsigned char c) {
  return c >= 0x20 && c != '"' && c != '*';
}

// Inside brackets, carriage return and other control characters are kept; "[1.2 beta]" stops at
// the space and then fails in versionLiteral.
bool isVersionChar(unsigned char c) {
  return c != ' ' && c != '\t' && c != '\n' && c != '"' && c != '[' && c != ']';
}

// The characters of a mailto address part written without quotes.
bool isDnsChar(unsigned char c) {
  return isLetter(c) || isDigit(c) || c == '-' || c == '.';
}

// One parse at a time in the process: the parser's buffers are bounded and
// the actions assume a single running parse.
std::mutex g_parserLock;

}  // namespace

// Holds the cursor, the three string stacks and the outcome of one parse; parseMetamap creates and
// destroys it while holding the lock.
class MetamapParser {
 public:
  MetamapParser(MetamapActions& actions, const char* text) : m_actions(actions), m_lex(text) {}

  bool run();
  // Takes errors raised by actions through raiseError and overflows of the string stacks; only the
  // first error of a parse counts.
  void actionError(const char* message);

 private:
  // The strings an item pushes live until the item's action has run.
  class Scope {
   public:
    // Records each stack's depth when an item starts; the destructor drops what the item pushed,
    // so a long block keeps reusing the same buffer space. Strings pushed earlier in the enclosing
    // statement, such as its owner name, stay.
    explicit Scope(MetamapParser& parser)
        : m_parser(parser),
          m_literals(parser.m_literals.depth()),
          m_names(parser.m_names.depth()),
          m_addresses(parser.m_addresses.depth()) {}
    ~Scope() {
      m_parser.m_literals.truncate(m_literals);
      m_parser.m_names.truncate(m_names);
      m_parser.m_addresses.truncate(m_addresses);
    }

   private:
    MetamapParser& m_parser;
    size_t m_literals, m_names, m_addresses;
  };

  bool tagLine();
  bool statement();
  bool statementAfterIdentifier();
  bool definition(bool mime);
  bool nyraStatement();
  bool locatorStatement();
  bool locatorSource();
  using EntryStart = void (MetamapActions::*)(const char*, const char*, const char*);
  bool packageStatement(const char* platform);
  bool entryStatement(const char* owner, const char* name, EntryStart start,
                      bool (MetamapParser::*attribute)(), void (MetamapActions::*end)());
  bool packageAttribute();
  bool mailtoAddress();
  bool bundleStatement(const char* package);
  bool bundleAttribute();
  bool bundleKind(bool bootstrap);
  bool resourceStatement(const char* package);
  bool resourceAttribute();
  bool signatureStatement(const char* package);
  bool serversStatement();
  bool serverEntry();

  template <typename Item>
  bool block(Item item);

  bool space();
  std::string_view word() const { return m_lex.run(isWordChar); }
  // Looks at the word at the cursor without consuming it; callers consume keywords with
  // advancePrintable, since word characters take one column each.
  Keyword peekKeyword() const { return keywordOf(word()); }
  bool expectChar(char c, const char* name);
  bool expectKeyword(Keyword keyword, const char* name);
  const char* push(NyraStringStack& stack, std::string_view text);
  const char* identifier(NyraStringStack& stack, const char* name);
  const char* string(const char* name);
  const char* quoted(bool (*accept)(unsigned char));
  const char* fileName(bool allowStar, const char* name);
  const char* optionalVersion();
  const char* versionLiteral();
  const char* hex();
  bool integer(int64_t& value);

  bool missing(const char* name);
  bool unexpected();
  bool syntaxError(const char* message);
  bool running() const { return m_outcome == MetamapOutcome::kRunning; }

  MetamapActions& m_actions;
  NyraLexer m_lex;
  // Capacities are 32, 16 and 8 strings, each stack with 512 bytes. Quoted strings, file names,
  // versions and hex go to literals, identifiers to names, and unquoted mailto parts and domains
  // to addresses.
  NyraStringStack m_literals{32, "Literal buffer overflow", "Literal stack overflow"};
  NyraStringStack m_names{16, "Name string buffer overflow", "Name string stack overflow"};
  NyraStringStack m_addresses{8, "Addr string buffer overflow", "Address string stack overflow"};
  // Stays kRunning until the end of the text (kAccepted) or the first error; running() is what
  // callers test after each action.
  MetamapOutcome m_outcome = MetamapOutcome::kRunning;
};

// After parseMetamap returns, m_parser is null again, so an error raised then does nothing.
void MetamapActions::raiseError(const char* message) {
  if (m_parser) m_parser->actionError(message);
}

// A null text parses as empty and fails at the tag line with "Unexpected eof". The actions point
// back at the parser only while run() executes.
bool parseMetamap(MetamapActions& actions, const char* text) {
  std::lock_guard guard(g_parserLock);
  MetamapParser parser(actions, text ? text : "");
  actions.m_parser = &parser;
  const bool accepted = parser.run();
  actions.m_parser = nullptr;
  return accepted;
}

// One tag line, then one or more statements separated only by white space and comments, up to the
// end of the text.
bool MetamapParser::run() {
  if (!tagLine()) return false;
  bool anyStatement = false;
  for (;;) {
    if (!space()) return false;
    if (m_lex.atEnd()) {
      // At least one statement must follow the tag line.
      if (!anyStatement) return unexpected();
      m_outcome = MetamapOutcome::kAccepted;
      return true;
    }
    if (!statement()) return false;
    anyStatement = true;
  }
}

// The message is cut to 95 characters. The reported position is wherever the cursor stands when
// the action raises, usually just after the item it was handed.
void MetamapParser::actionError(const char* message) {
  if (!running()) return;
  m_outcome = MetamapOutcome::kActionError;
  char cut[96];
  std::snprintf(cut, sizeof cut, "%s", message ? message : "");
  m_actions.report(cut, m_lex.line(), m_lex.column(), m_lex.position());
}

// ---- statements ----

bool MetamapParser::tagLine() {
  // Accepts e.g. <?nyra version="1.0"?>: '<?', an identifier naming the type, the keyword version,
  // '=', a quoted string and '?>'. White space may sit between tokens, but not inside '<?' or
  // '?>'.
  Scope scope(*this);
  if (!space()) return false;
  if (m_lex.peek() != '<' || m_lex.peek(1) != '?') return missing("xml tag begin");
  m_lex.advance(2);
  const char* type = identifier(m_names, "identifier");
  if (!type || !expectKeyword(Keyword::kVersion, nullptr) || !expectChar('=', nullptr))
    return false;
  const char* version = string("string literal");
  if (!version || !space()) return false;
  if (m_lex.peek() != '?' || m_lex.peek(1) != '>') return missing("xml tag end");
  m_lex.advance(2);
  m_actions.setVersion(type, version);
  // setVersion may raise an error, and running() turns that into a failed parse.
  return running();
}

bool MetamapParser::statement() {
  Scope scope(*this);
  // '*package' or '* package' gives a package for every platform, the same as a bare package
  // statement.
  if (m_lex.peek() == '*') {
    m_lex.advance();
    return expectKeyword(Keyword::kPackage, "package keyword") && packageStatement("*");
  }
  switch (peekKeyword()) {
    case Keyword::kMime:
    case Keyword::kPlatform: {
      // Read before advancing, since word() looks at the cursor.
      const bool mime = peekKeyword() == Keyword::kMime;
      m_lex.advancePrintable(word().size());
      return definition(mime);
    }
    case Keyword::kNyra: m_lex.advancePrintable(word().size()); return nyraStatement();
    case Keyword::kLocator: m_lex.advancePrintable(word().size()); return locatorStatement();
    case Keyword::kPackage: m_lex.advancePrintable(word().size()); return packageStatement("*");
    case Keyword::kBundle: m_lex.advancePrintable(word().size()); return bundleStatement("*");
    case Keyword::kResource: m_lex.advancePrintable(word().size()); return resourceStatement("*");
    case Keyword::kServers: m_lex.advancePrintable(word().size()); return serversStatement();
    // Any other word, keyword or not, is tried as an owner identifier.
    default: return statementAfterIdentifier();
  }
}

// A statement that opens with a platform or package identifier.
bool MetamapParser::statementAfterIdentifier() {
  // owner stays in m_names until this statement's Scope ends, so it outlasts the nested attribute
  // scopes.
  if (!isIdentifier(word())) return unexpected();
  const char* owner = identifier(m_names, "identifier");
  if (!owner || !space()) return false;
  const Keyword keyword = peekKeyword();
  switch (keyword) {
    case Keyword::kPackage:
    case Keyword::kBundle:
    case Keyword::kResource:
    // The owner is a platform for package and a package name for bundle, resource and signature,
    // e.g. win32 package Game [2] {...}.
    case Keyword::kSignature: m_lex.advancePrintable(word().size()); break;
    default: return unexpected();
  }
  if (keyword == Keyword::kPackage) return packageStatement(owner);
  if (keyword == Keyword::kBundle) return bundleStatement(owner);
  if (keyword == Keyword::kResource) return resourceStatement(owner);
  return signatureStatement(owner);
}

// For example, platform win32 = "Windows"; passes the identifier and string to addPlatform, or to
// addMime after mime or MIME.
bool MetamapParser::definition(bool mime) {
  const char* identifierText = identifier(m_names, "identifier");
  if (!identifierText || !expectChar('=', nullptr)) return false;
  const char* text = string("string literal");
  if (!text || !expectChar(';', "endstatement")) return false;
  if (mime)
    m_actions.addMime(identifierText, text);
  else
    m_actions.addPlatform(identifierText, text);
  return running();
}

// nyra { platform source "uri", ... }: each item calls nyraSource, then endNyra runs once. There
// is no start action, and the block needs at least one item.
bool MetamapParser::nyraStatement() {
  if (!expectChar('{', "startblock")) return false;
  const bool listed = block([this] {
    Scope scope(*this);
    const char* platform = identifier(m_names, "identifier");
    if (!platform || !expectKeyword(Keyword::kSource, "source keyword")) return false;
    const char* uri = string("string literal");
    if (!uri) return false;
    m_actions.nyraSource(platform, uri);
    return running();
  });
  if (!listed) return false;
  m_actions.endNyra();
  return running();
}

// The running() check after startLocator stops the block from being read once the start has raised
// an error.
bool MetamapParser::locatorStatement() {
  const char* name = identifier(m_names, "identifier");
  if (!name || !expectChar('{', "startblock")) return false;
  m_actions.startLocator(name);
  if (!running() || !block([this] { return locatorSource(); })) return false;
  m_actions.endLocator();
  return running();
}

// An item is [platform|*] kind [group] "text", where kind is source, indexed, peer or
// CD/cd/DVD/dvd; without a platform the item applies to "*". For example, peer group "a" calls
// peerSource("*", true, "a").
bool MetamapParser::locatorSource() {
  Scope scope(*this);
  if (!space()) return false;
  const char* platform = "*";
  Keyword keyword = peekKeyword();
  const auto isSourceKeyword = [](Keyword k) {
    return k == Keyword::kSource || k == Keyword::kIndexed || k == Keyword::kPeer ||
           k == Keyword::kRom;
  };
  // A platform identifier spelled like a source keyword is taken as the keyword, not as a
  // platform.
  if (!isSourceKeyword(keyword)) {
    if (m_lex.peek() == '*') {
      m_lex.advance();
    } else if (isIdentifier(word())) {
      platform = identifier(m_names, "platform id");
      if (!platform) return false;
    } else {
      return unexpected();
    }
    if (!space()) return false;
    keyword = peekKeyword();
    if (!isSourceKeyword(keyword)) return unexpected();
  }
  // Here keyword is a source keyword, whichever branch ran.
  m_lex.advancePrintable(word().size());
  bool newGroup = false;
  if (keyword == Keyword::kPeer) {
    if (!space()) return false;
    newGroup = peekKeyword() == Keyword::kGroup;
    if (newGroup) m_lex.advancePrintable(word().size());
  }
  const char* text = string("string literal");
  if (!text) return false;
  if (keyword == Keyword::kSource)
    m_actions.plainSource(platform, text);
  else if (keyword == Keyword::kIndexed)
    m_actions.indexedSource(platform, text);
  else if (keyword == Keyword::kPeer)
    m_actions.peerSource(platform, newGroup, text);
  else
    m_actions.romSource(platform, text);
  return running();
}

bool MetamapParser::packageStatement(const char* platform) {
  const char* name = identifier(m_names, "identifier");
  return name && entryStatement(platform, name, &MetamapActions::startPackage,
                                &MetamapParser::packageAttribute, &MetamapActions::endPackage);
}

// What package, bundle and resource share after their name: an optional
// version, then the attribute block between the start and end actions.
bool MetamapParser::entryStatement(const char* owner, const char* name, EntryStart start,
                                   bool (MetamapParser::*attribute)(),
                                   void (MetamapActions::*end)()) {
  // version is "" (pushed, so non-null) when no '[' follows the name; null means an error was
  // already reported. Then come '{', the start action, the attribute block and the end action,
  // each action checked with running().
  const char* version = optionalVersion();
  if (!version || !expectChar('{', "startblock")) return false;
  (m_actions.*start)(owner, name, version);
  if (!running() || !block([this, attribute] { return (this->*attribute)(); })) return false;
  (m_actions.*end)();
  return running();
}

// "locator NAME" and "map locator NAME" both call packageLocator, and isMap tells which was
// written.
bool MetamapParser::packageAttribute() {
  using Text = MetamapActions::PackageText;
  Scope scope(*this);
  if (!space()) return false;
  const Keyword keyword = peekKeyword();
  Text which;
  switch (keyword) {
    case Keyword::kLocator:
    case Keyword::kMap: {
      m_lex.advancePrintable(word().size());
      const bool isMap = keyword == Keyword::kMap;
      if (isMap && !expectKeyword(Keyword::kLocator, "locator keyword")) return false;
      const char* name = identifier(m_names, "identifier");
      if (!name) return false;
      m_actions.packageLocator(name, isMap);
      return running();
    }
    case Keyword::kMailto: m_lex.advancePrintable(word().size()); return mailtoAddress();
    case Keyword::kProduct: which = Text::kProduct; break;
    case Keyword::kDeveloper: which = Text::kDeveloper; break;
    case Keyword::kDeveloperUrl: which = Text::kDeveloperUrl; break;
    case Keyword::kSiteUrl: which = Text::kSiteUrl; break;
    case Keyword::kSupportUrl: which = Text::kSupportUrl; break;
    case Keyword::kAttention: which = Text::kAttention; break;
    case Keyword::kSourcePath: which = Text::kSourcePath; break;
    case Keyword::kRootPath: which = Text::kRootPath; break;
    default: return unexpected();
  }
  m_lex.advancePrintable(word().size());
  const char* text;
  // Paths must be double-quoted and may not hold '*' or control characters; the other texts take
  // either quote.
  if (which == Text::kSourcePath || which == Text::kRootPath) {
    if (!space()) return false;
    if (m_lex.peek() != '"') return missing("filepath string");
    if (!(text = quoted(isQuotedFileChar))) return false;
  } else {
    text = string("string literal");
    if (!text) return false;
  }
  m_actions.packageText(which, text);
  return running();
}

bool MetamapParser::mailtoAddress() {
  if (!expectKeyword(Keyword::kSmtp, "smtp address") || !expectChar(':', "colon") || !space())
    return false;
  const char* local;
  const unsigned char first = m_lex.peek();
  if (first == '"' || first == '\'') {
    local = string("string literal");
    if (!local) return false;
    if (m_lex.peek() != '@') {
      m_actions.packageMailto(local, nullptr);
      return running();
    }
  } else {
    const std::string_view part = m_lex.run(isDnsChar);
    if (part.empty()) return unexpected();
    m_lex.advancePrintable(part.size());
    if (!(local = push(m_addresses, part))) return false;
    if (m_lex.peek() != '@') return unexpected();
  }
  // Steps over the '@' at which both branches stopped.
  m_lex.advance();
  const std::string_view domain = m_lex.run(isDnsChar);
  if (domain.empty()) return missing("dns name");
  m_lex.advancePrintable(domain.size());
  const char* domainText = push(m_addresses, domain);
  if (!domainText) return false;
  m_actions.packageMailto(local, domainText);
  return running();
}

bool MetamapParser::bundleStatement(const char* package) {
  const char* name = identifier(m_names, "identifier");
  return name && entryStatement(package, name, &MetamapActions::startBundle,
                                &MetamapParser::bundleAttribute, &MetamapActions::endBundle);
}

// Bundle items are mime ID, name FILE, md5 HEX, size N and noupdate, plus autoextract or
// bootstrap, whose options bundleKind reads.
bool MetamapParser::bundleAttribute() {
  Scope scope(*this);
  if (!space()) return false;
  const Keyword keyword = peekKeyword();
  switch (keyword) {
    case Keyword::kMime:
    case Keyword::kName:
    case Keyword::kMd5:
    case Keyword::kSize:
    case Keyword::kNoupdate:
    case Keyword::kAutoextract:
    case Keyword::kBootstrap: m_lex.advancePrintable(word().size()); break;
    default: return unexpected();
  }
  if (keyword == Keyword::kMime) {
    const char* mime = identifier(m_names, "mime type identifier");
    if (!mime) return false;
    m_actions.bundleMime(mime);
  } else if (keyword == Keyword::kName) {
    // Unlike a resource name, a bundle file name may not be '*'.
    const char* name = fileName(false, "file or path string");
    if (!name) return false;
    m_actions.bundleName(name);
  } else if (keyword == Keyword::kMd5) {
    const char* digest = hex();
    if (!digest) return false;
    m_actions.bundleMd5(digest);
  } else if (keyword == Keyword::kSize) {
    int64_t size;
    if (!integer(size)) return false;
    m_actions.bundleSize(size);
  } else if (keyword == Keyword::kNoupdate) {
    m_actions.bundleNoupdate();
  } else {
    return bundleKind(keyword == Keyword::kBootstrap);
  }
  return running();
}

// After autoextract or bootstrap comes an optional from [version], and after it an optional group
// N. Absent parts arrive as a null from and group 0, so bootstrap from [1.0] group 2 gives (true,
// "1.0", 2).
bool MetamapParser::bundleKind(bool bootstrap) {
  if (!space()) return false;
  const char* from = nullptr;
  int64_t group = 0;
  if (peekKeyword() == Keyword::kFrom) {
    m_lex.advancePrintable(word().size());
    if (!space()) return false;
    // The version must be bracketed here; a missing '[' is reported as a missing version literal.
    if (m_lex.peek() != '[') return missing("version literal");
    if (!(from = versionLiteral()) || !space()) return false;
    if (peekKeyword() == Keyword::kGroup) {
      m_lex.advancePrintable(word().size());
      if (!integer(group)) return false;
    }
  }
  m_actions.bundleKind(bootstrap, from, group);
  return running();
}

bool MetamapParser::resourceStatement(const char* package) {
  // A resource name may be '*', a double-quoted path or an unquoted run of file characters.
  const char* name = fileName(true, "resource name");
  return name && entryStatement(package, name, &MetamapActions::startResource,
                                &MetamapParser::resourceAttribute, &MetamapActions::endResource);
}

// Resource items are size N, md5 HEX, bundle NAME, noupdate, readonly [bool] and procbin, each
// passed to its action once read.
bool MetamapParser::resourceAttribute() {
  Scope scope(*this);
  if (!space()) return false;
  const Keyword keyword = peekKeyword();
  switch (keyword) {
    case Keyword::kSize: {
      m_lex.advancePrintable(word().size());
      int64_t size;
      if (!integer(size)) return false;
      m_actions.resourceSize(size);
      break;
    }
    case Keyword::kMd5: {
      m_lex.advancePrintable(word().size());
      const char* digest = hex();
      if (!digest) return false;
      m_actions.resourceMd5(digest);
      break;
    }
    case Keyword::kBundle: {
      m_lex.advancePrintable(word().size());
      const char* bundle = identifier(m_names, "identifier");
      if (!bundle) return false;
      m_actions.resourceBundle(bundle);
      break;
    }
    case Keyword::kNoupdate:
      m_lex.advancePrintable(word().size());
      m_actions.resourceNoupdate();
      break;
    // The value is optional, and only true/false spellings are consumed: "readonly" alone and
    // "readonly yes" give true, "readonly no" gives false. Any other word stays for the block to
    // judge.
    case Keyword::kReadonly: {
      m_lex.advancePrintable(word().size());
      if (!space()) return false;
      const Keyword value = peekKeyword();
      if (value == Keyword::kTrue || value == Keyword::kFalse)
        m_lex.advancePrintable(word().size());
      m_actions.resourceReadonly(value != Keyword::kFalse);
      break;
    }
    case Keyword::kProcbin:
      m_lex.advancePrintable(word().size());
      m_actions.resourceProcbin();
      break;
    default: return unexpected();
  }
  return running();
}

// package signature KEYTYPE { HEX }; the number of hex digits is not checked here.
bool MetamapParser::signatureStatement(const char* package) {
  const char* keyType = identifier(m_names, "keytype identifier");
  if (!keyType || !space()) return false;
  // The signature covers everything before the "{" that opens it.
  const size_t spanEnd = m_lex.position();
  if (!expectChar('{', "startblock")) return false;
  const char* digits = hex();
  if (!digits || !expectChar('}', "endblock")) return false;
  // The owner and key-type words of this statement therefore lie inside the covered span.
  m_actions.signature(package, keyType, digits, spanEnd);
  return running();
}

bool MetamapParser::serversStatement() {
  if (!expectChar('{', "startblock")) return false;
  m_actions.startServers();
  if (!running() || !block([this] { return serverEntry(); })) return false;
  m_actions.endServers();
  return running();
}

// An item is a name, quoted or an identifier, followed by a quoted address, e.g. main "host:80".
bool MetamapParser::serverEntry() {
  Scope scope(*this);
  if (!space()) return false;
  const char* name;
  const unsigned char first = m_lex.peek();
  if (first == '"' || first == '\'')
    name = string("string literal");
  else if (isIdentifier(word()))
    name = identifier(m_names, "identifier");
  else
    return unexpected();
  if (!name) return false;
  const char* address = string("string literal");
  if (!address) return false;
  m_actions.serverEntry(name, address);
  return running();
}

// "{" is read; items separated by "," up to "}". Lists are read in a loop,
// so their length is bounded by nothing but the text.
template <typename Item>
bool MetamapParser::block(Item item) {
  // An empty block fails, because the first item() call meets the '}'; a ',' just before '}' fails
  // the same way.
  for (;;) {
    // space() after each item lets white space and comments stand before ',' or '}'.
    if (!item() || !space()) return false;
    if (m_lex.peek() == ',') {
      m_lex.advance();
    } else if (m_lex.peek() == '}') {
      m_lex.advance();
      return true;
    } else {
      return unexpected();
    }
  }
}

// ---- tokens ----

bool MetamapParser::space() {
  // skipSpace fails only when the text ends inside a comment, which is then reported as
  // "Unexpected eof".
  if (m_lex.skipSpace()) return true;
  return unexpected();
}

// Without a name, a mismatch reports the character found instead of what was wanted.
bool MetamapParser::expectChar(char c, const char* name) {
  if (!space()) return false;
  if (m_lex.peek() != static_cast<unsigned char>(c)) return name ? missing(name) : unexpected();
  m_lex.advance();
  return true;
}

bool MetamapParser::expectKeyword(Keyword keyword, const char* name) {
  if (!space()) return false;
  if (peekKeyword() != keyword) return name ? missing(name) : unexpected();
  m_lex.advancePrintable(word().size());
  return true;
}

// An overflow counts as an action error, not a syntax error, and carries the stack's own message,
// e.g. "Literal stack overflow" once 32 literals are alive at once.
const char* MetamapParser::push(NyraStringStack& stack, std::string_view text) {
  const char* copy = stack.push(text);
  if (!copy) actionError(stack.overflowMessage());
  return copy;
}

// A word starting with a digit, or no word at all, is reported as a missing name.
const char* MetamapParser::identifier(NyraStringStack& stack, const char* name) {
  if (!space()) return nullptr;
  const std::string_view text = word();
  if (!isIdentifier(text)) {
    missing(name);
    return nullptr;
  }
  m_lex.advancePrintable(text.size());
  return push(stack, text);
}

// Either quote works and there are no escapes: the string ends at the next identical quote and may
// not span lines, so "it's" needs double quotes.
const char* MetamapParser::string(const char* name) {
  if (!space()) return nullptr;
  const unsigned char quote = m_lex.peek();
  if (quote != '"' && quote != '\'') {
    missing(name);
    return nullptr;
  }
  if (quote == '"') return quoted([](unsigned char c) { return c != '"' && c != '\n'; });
  return quoted([](unsigned char c) { return c != '\'' && c != '\n'; });
}

// At the opening quote: the text up to the same quote, every character
// accepted on the way.
const char* MetamapParser::quoted(bool (*accept)(unsigned char)) {
  // run() starts at offset 1 to skip the opening quote. advance() is used because the text may
  // hold tabs or carriage returns that change the column count. If the run stops at anything but
  // the quote (a line feed, a rejected character or the end), that character is reported as
  // unexpected.
  const unsigned char quote = m_lex.peek();
  const std::string_view text = m_lex.run(accept, 1);
  m_lex.advance(1 + text.size());
  if (m_lex.peek() != quote) {
    unexpected();
    return nullptr;
  }
  m_lex.advance();
  return push(m_literals, text);
}

// Only a double quote opens a quoted file name; a single quote is not a file character, so it is
// reported as a missing name.
const char* MetamapParser::fileName(bool allowStar, const char* name) {
  if (!space()) return nullptr;
  if (m_lex.peek() == '"') return quoted(isQuotedFileChar);
  if (allowStar && m_lex.peek() == '*') {
    m_lex.advance();
    return push(m_literals, "*");
  }
  const std::string_view text = m_lex.run(isFileChar);
  if (text.empty()) {
    missing(name);
    return nullptr;
  }
  m_lex.advancePrintable(text.size());
  return push(m_literals, text);
}

// The version after a name, or "" when there is none.
const char* MetamapParser::optionalVersion() {
  if (!space()) return nullptr;
  // Pushed like any version, so the caller gets a non-null "" and null keeps meaning failure.
  if (m_lex.peek() != '[') return push(m_literals, "");
  return versionLiteral();
}

// Called at the '['. "[2.0.1]" pushes "2.0.1", "[]" pushes an empty string, and a space or line
// feed inside stops the run and fails the ']' check.
const char* MetamapParser::versionLiteral() {
  const std::string_view text = m_lex.run(isVersionChar, 1);
  m_lex.advance(1 + text.size());
  if (m_lex.peek() != ']') {
    unexpected();
    return nullptr;
  }
  m_lex.advance();
  return push(m_literals, text);
}

// Takes the longest run of hex digits in either case, limited only by the literal buffer.
const char* MetamapParser::hex() {
  if (!space()) return nullptr;
  const std::string_view text = m_lex.run(isHexDigit);
  if (text.empty()) {
    missing("hex string");
    return nullptr;
  }
  m_lex.advancePrintable(text.size());
  return push(m_literals, text);
}

// An optional '+' and then decimal digits; '-' is not accepted. A '+' with no digits is reported
// at the '+', which is not consumed.
bool MetamapParser::integer(int64_t& value) {
  if (!space()) return false;
  const size_t sign = m_lex.peek() == '+' ? 1 : 0;
  const std::string_view digits = m_lex.run(isDigit, sign);
  if (digits.empty()) return missing("integer constant");
  m_lex.advancePrintable(sign + digits.size());
  value = 0;
  for (const char digit : digits) {
    // Saturates instead of overflowing: once value exceeds (INT64_MAX - 9) / 10 =
    // 922337203685477579, another digit could overflow, so the result becomes INT64_MAX and the
    // remaining digits, already consumed, are ignored. "12" gives 0*10+1 = 1, then 1*10+2 = 12.
    if (value > (INT64_MAX - 9) / 10) {
      value = INT64_MAX;
      break;
    }
    value = value * 10 + (digit - '0');
  }
  return true;
}

// ---- syntax errors ----

bool MetamapParser::missing(const char* name) {
  // A text that ends early is reported as such, whatever could have come.
  if (m_lex.atEnd()) return unexpected();
  // The name goes into the message as "Missing <name>", e.g. "Missing startblock".
  char message[512];
  std::snprintf(message, sizeof message, "Missing %s", name);
  return syntaxError(message);
}

// What was read instead of anything the parser could take here.
bool MetamapParser::unexpected() {
  // Printable ASCII other than backslash is quoted as found; the end of text gives "Unexpected
  // eof", and any other byte gives "Unexpected input".
  const unsigned char c = m_lex.peek();
  char message[512];
  if (c == 0)
    std::snprintf(message, sizeof message, "Unexpected %s", "eof");
  else if (c >= 0x20 && c < 0x7F && c != '\\')
    std::snprintf(message, sizeof message, "Unexpected '%c'", c);
  else
    std::snprintf(message, sizeof message, "Unexpected input");
  return syntaxError(message);
}

// Only the first error is reported; returning false lets each caller pass the failure straight up.
bool MetamapParser::syntaxError(const char* message) {
  if (running()) {
    m_outcome = MetamapOutcome::kSyntaxError;
    m_actions.report(message, m_lex.line(), m_lex.column(), m_lex.position());
  }
  return false;
}
