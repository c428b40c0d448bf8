#include "publish/uExportChm.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uRegex.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"
#include "publish/uChmCompiler.h"
#include "publish/uCodePage.h"
#include "publish/uHtmlUtils.h"
#include "publish/uJpegOrientation.h"
#include "publish/uPublishCommon.h"
#include "publish/uPublishSession.h"
#include "reuse/uReusableContent.h"
#include "settings/uProjectSettings.h"

namespace fs = std::filesystem;

namespace tw {

namespace {

std::string PageEntry(const std::string& id) {
    return "topics/" + id + ".html";
}

bool InChm(const TTopic& topic) {
    return !topic.ExcludeChm() && IsUsableChmTopicId(topic.ID());
}

bool HasChmPage(const TDocProject& project, const std::string& id) {
    const TTopic* topic = project.FindTopic(id);
    return topic && InChm(*topic);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A title as the CHM files show it: invisible characters would be boxes (or references that
// the contents show as they stand).
std::string ChmTitle(const std::string& title) {
    return StripInvisibleCharacters(title);
}

// A title inside a double-quoted parameter value: a quote would end the value early.
std::string SitemapTitle(const std::string& title) {
    return ReplaceAll(ChmTitle(title), "\"", "&quot;");
}

void AppendSitemapItem(std::vector<std::string>& lines, const TTopic& topic) {
    lines.emplace_back("<LI><OBJECT type=\"text/sitemap\">");
    lines.push_back("<param name=\"Name\" value=\"" + SitemapTitle(topic.Title()) + "\">");
    lines.push_back("<param name=\"Local\" value=\"" + PageEntry(topic.ID()) + "\">");
    lines.emplace_back("</OBJECT>");
}

// The items of the root topics and, under each item, those of its children. The tree walk
// places each topic once, so a damaged tree from disk cannot loop or blow up.
void AppendContentsItems(std::vector<std::string>& lines, const TDocProject& project) {
    project.WalkTree(
        [&](const TTopic& topic, int) {
            if (!InChm(topic)) return false;
            AppendSitemapItem(lines, topic);
            if (!topic.Children().empty()) lines.emplace_back("<UL>");
            return true;
        },
        [&](const TTopic& topic) {
            if (!topic.Children().empty()) lines.emplace_back("</UL>");
        });
}

// Every file below the output's assets folder as "assets/<relative path>", sorted so that
// the project file is the same from one export to the next. Names are the file system's own
// bytes: the compiler opens the files by them.
std::vector<std::string> AssetEntries(const std::string& outputFolder) {
    std::vector<std::string> entries;
    fs::path assets = fs::path(JoinPath(outputFolder, "assets"));
    std::error_code ec;
    if (!fs::is_directory(assets, ec)) return entries;
    fs::recursive_directory_iterator it(assets, ec), end;
    if (ec) throw TError("Cannot list the folder \"" + assets.string() + "\": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw TError("Cannot list the folder \"" + assets.string() + "\": " + ec.message());
        if (it->is_regular_file(ec))
            entries.push_back("assets/" + it->path().lexically_relative(assets).generic_string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Links to project files (href="assets/...") point one folder up as well, like images.
std::string RebaseAssetLinks(std::string body) {
    static constexpr std::string_view kLink = "href=\"assets/";
    if (body.find(kLink) == std::string::npos) return body;
    return ReplaceAll(body, kLink, "href=\"../assets/");
}

// Whether a reference from a page in the topics folder names a file outside the output folder.
// Entities and %XX are decoded first and a query or fragment dropped, as a reader would.
bool ReferenceLeavesOutput(std::string value) {
    std::string decoded;
    for (size_t i = 0; i < value.size();) {
        size_t used = value[i] == '&' ? DecodeCharacterReference(value, i, decoded) : 0;
        if (used)
            i += used;
        else
            decoded += value[i++];
    }
    std::string path;
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == '%' && i + 2 < decoded.size() && HexDigitValue(decoded[i + 1]) >= 0 &&
            HexDigitValue(decoded[i + 2]) >= 0) {
            path += static_cast<char>(HexDigitValue(decoded[i + 1]) * 16 +
                                      HexDigitValue(decoded[i + 2]));
            i += 2;
        } else {
            path += decoded[i];
        }
    }
    path = Trim(path);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (StartsWithText(path, "file:")) return true;
    if (path.empty() || path[0] == '#' || path.rfind("//", 0) == 0) return false;
    size_t colon = path.find_first_of(":/?#");
    if (colon != std::string::npos && path[colon] == ':')
        return colon == 1;  // a scheme; "C:" is a drive
    path.resize(std::min(path.size(), path.find_first_of("?#")));
    if (path.empty()) return false;
    if (path[0] == '/') return true;
    std::filesystem::path normal = (std::filesystem::path("topics") / path).lexically_normal();
    return !normal.empty() && *normal.begin() == "..";
}

// The start of every page: the charset comes first, so that the title is read in it.
std::string ChmPageStart(std::string_view charset) {
    std::string start =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    start += charset;
    start += "\">";
    return start;
}

// The page after its start (UTF-8).
std::string BuildChmPageTail(const std::string& title, const std::string& body,
                             const std::string& headerHtml, const std::string& headerBackground,
                             const std::string& pageBackground, const std::string& footer) {
    std::string page;
    page.reserve(body.size() + headerHtml.size() + footer.size() + title.size() + 640);
    page += "<title>";
    page += EscapeHtmlText(title);
    page +=
        "</title><link rel=\"stylesheet\" href=\"../style.css\"><style>body{margin:0;background:";
    page += pageBackground;
    page += ";}.tw-header{padding:12px 16px;background:";
    page += headerBackground;
    page +=
        ";}.tw-body{padding:16px;}.tw-body p{margin:0;}"
        ".tw-footer{padding:10px 16px;font-size:12px;color:#666;border-top:1px solid #d0d0d0;}"
        "</style></head><body><div class=\"tw-header\">";
    page += headerHtml;
    page += "</div><div class=\"tw-body\">";
    page += body;
    page += "</div>";
    page += footer;
    page += "</body></html>";
    return page;
}

// A value on one line of the project file: line breaks would start lines of their own.
std::string ProjectFileValue(std::string value) {
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return Trim(value);
}

std::string ChmStyleSheet(const TProjectSettings& settings) {
    return "body{font-family:Segoe UI,Arial;line-height:1.5;}p{margin:0;}" +
           BuildSettingsCss(&settings, TCssFlavour::Chm);
}

}  // namespace

std::string ChmOutputFolder(const TDocProject& project) {
    return JoinPath(JoinPath(project.RootPath(), "build"), "chm");
}

std::string ChmLinkTarget(const TDocProject& project, const std::string& topicId) {
    return HasChmPage(project, topicId) ? topicId + ".html" : std::string();
}

TResolvedHeader ResolveChmHeader(const TDocProject& project, const std::string& topicId) {
    return ResolveChmHeader(project, topicId, ProjectDefaultHeader(project.RootPath()));
}

TResolvedHeader ResolveChmHeader(const TDocProject& project, const std::string& topicId,
                                 const TTopicHeader& defaults) {
    TTopicHeader header = PublishedTopicHeader(project.RootPath(), topicId, defaults);
    TResolvedHeader resolved{std::move(header.html), std::move(header.background)};
    if (Trim(resolved.html).empty())
        resolved.html =
            "<div style=\"font-size:14px;\"><b>" + HtmlEncode(project.Title()) + "</b></div>";
    return resolved;
}

std::string BuildChmFooter(const TProjectSettings& settings) {
    if (!settings.CopyrightEnabled || Trim(settings.CopyrightText).empty()) return "";
    return "<div class=\"tw-footer\">" + HtmlEncode(settings.CopyrightText) + "</div>";
}

std::string BuildChmPage(const std::string& title, const std::string& body,
                         const std::string& headerHtml, const std::string& headerBackground,
                         const std::string& pageBackground, const std::string& footer,
                         std::string_view charset) {
    return ChmPageStart(charset) +
           BuildChmPageTail(title, body, headerHtml, headerBackground, pageBackground, footer);
}

std::string ShadeFirstTableRow(std::string body, const std::string& colour) {
    static const TRegex row("(<tr\\b[^>]*>)(.*?)(</tr>)", TRegex::Caseless | TRegex::DotAll);
    static const TRegex cell("<(td|th)\\b([^>]*)>");
    TRegexMatch match;
    if (!row.Search(body, match)) return body;
    const std::string shade =
        " bgcolor=\"" + colour + "\" style=\"background-color: " + colour + ";\">";
    std::string shaded = cell.ReplaceAll(match.Group(0), [&](const TRegexMatch& m) {
        return "<" + std::string(m.Group(1)) + std::string(m.Group(2)) + shade;
    });
    body.replace(match.Start(), match.End() - match.Start(), shaded);
    return body;
}

std::string StripInvisibleCharacters(std::string text) {
    // U+00AD is C2 AD; U+200B..U+200D are E2 80 8B..8D; U+2060 is E2 81 A0; U+FEFF is EF BB BF.
    auto invisibleAt = [&](size_t i) -> size_t {
        unsigned char c = static_cast<unsigned char>(text[i]);
        auto at = [&](size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        if (c == 0xC2 && at(1) == 0xAD) return 2;
        if (c == 0xE2 && at(1) == 0x80 && at(2) >= 0x8B && at(2) <= 0x8D) return 3;
        if (c == 0xE2 && at(1) == 0x81 && at(2) == 0xA0) return 3;
        if (c == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return 3;
        return 0;
    };
    size_t write = 0;
    for (size_t read = 0; read < text.size();) {
        if (size_t n = invisibleAt(read)) {
            read += n;
            continue;
        }
        text[write++] = text[read++];
    }
    text.resize(write);
    return text;
}

const TCodePage& ChooseChmCodePage(const std::vector<std::string>& titles, bool pageTextFits1251) {
    auto holdsEveryTitle = [&](const TCodePage& codePage) {
        return std::all_of(titles.begin(), titles.end(), [&](const std::string& title) {
            return CodePageHolds(codePage, title);
        });
    };
    if (pageTextFits1251 && holdsEveryTitle(kCodePage1251)) return kCodePage1251;
    for (const TCodePage* codePage :
         {&kCodePage1252, &kCodePage1250, &kCodePage1253, &kCodePage1254, &kCodePage1257})
        if (holdsEveryTitle(*codePage)) return *codePage;
    return kCodePage1251;
}

std::vector<std::string> ChmTitles(const TDocProject& project) {
    std::vector<std::string> titles = {ChmTitle(project.Title())};
    for (const auto& [id, topic] : project.Topics())
        if (InChm(*topic)) titles.push_back(ChmTitle(topic->Title()));
    return titles;
}

void WriteChmContents(const TDocProject& project, const std::string& outputFolder,
                      const TCodePage& codePage) {
    std::vector<std::string> lines = {
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">",
        "<HTML>",
        "<HEAD>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
            std::string(codePage.charset) + "\">",
        "</HEAD>",
        "<BODY>",
        "<OBJECT type=\"text/site properties\"></OBJECT>",
        "<UL>",
    };
    AppendContentsItems(lines, project);
    for (const char* line : {"</UL>", "</BODY>", "</HTML>"}) lines.emplace_back(line);
    WriteOutputFile(JoinPath(outputFolder, "toc.hhc"), TextToCodePage(JoinCrLf(lines), codePage));
}

void WriteChmIndex(const TDocProject& project, const std::string& outputFolder,
                   const TCodePage& codePage) {
    std::vector<std::string> lines = {"<HTML><BODY><UL>"};
    for (const auto& [id, topic] : project.Topics())
        if (InChm(*topic)) AppendSitemapItem(lines, *topic);
    lines.emplace_back("</UL></BODY></HTML>");
    WriteOutputFile(JoinPath(outputFolder, "index.hhk"), TextToCodePage(JoinCrLf(lines), codePage));
}

void WriteChmProject(const std::string& outputFolder, const TChmProjectOptions& options,
                     const std::vector<std::string>& pages) {
    std::vector<std::string> lines = {
        "[OPTIONS]",
        "Compiled file=" + options.compiledFile,
        "Contents file=toc.hhc",
        "Index file=index.hhk",
    };
    const std::string& defaultTopic = options.defaultTopic;
    std::string first = defaultTopic.empty() && !pages.empty() ? pages.front() : defaultTopic;
    if (!first.empty()) lines.push_back("Default topic=" + first);
    lines.emplace_back("Full-text search=Yes");
    // The viewer reads the contents, the index, the topic titles and the caption in the code
    // page of the language; without it they would be read as Western European.
    char language[16];
    std::snprintf(language, sizeof language, "0x%X", options.codePage.languageId);
    lines.push_back("Language=" + std::string(language) + " " +
                    std::string(options.codePage.language));
    // The title line alone is text in the code page; every other line is ASCII or a file
    // name in the file system's own bytes.
    const std::string title = ProjectFileValue(ChmTitle(options.title));
    if (!title.empty()) lines.push_back("Title=" + TextToCodePage(title, options.codePage));
    // chmcmd's binary index holds its keywords as UTF-16 made from UTF-8, so code page
    // titles would end up as question marks; the viewer reads index.hhk itself instead.
    lines.emplace_back("Binary Index=No");
    lines.emplace_back("");
    lines.emplace_back("[FILES]");
    lines.emplace_back("toc.hhc");
    lines.emplace_back("index.hhk");
    lines.insert(lines.end(), pages.begin(), pages.end());
    lines.emplace_back("style.css");
    std::vector<std::string> assets = AssetEntries(outputFolder);
    lines.insert(lines.end(), assets.begin(), assets.end());
    WriteOutputFile(JoinPath(outputFolder, "project.hhp"), JoinCrLf(lines));
}

std::string FirstChmTopic(const TDocProject& project) {
    // The tree walk keeps its own stack, so a chain of any depth is fine; it descends only into
    // topics without a page.
    std::string first;
    project.WalkTree([&](const TTopic& topic, int) {
        if (!first.empty()) return false;
        if (InChm(topic)) {
            first = PageEntry(topic.ID());
            return false;
        }
        return true;
    });
    return first;
}

bool IsUsableChmTopicId(const std::string& id) {
    for (char c : id)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return !id.empty();
}

std::string DropReferencesLeavingOutput(std::string page,
                                        const std::function<void(const std::string&)>& dropped) {
    // Attributes whose value names a file the compiler may collect.
    static constexpr std::string_view kNames[] = {"src",  "href",   "background", "poster",
                                                  "data", "lowsrc", "dynsrc"};
    auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    };
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    std::string out;
    size_t copied = 0;
    for (size_t eq = page.find('='); eq != std::string::npos; eq = page.find('=', eq + 1)) {
        // The attribute name before the "=" (white space allowed between them).
        size_t nameEnd = eq;
        while (nameEnd > 0 && isSpace(page[nameEnd - 1])) --nameEnd;
        size_t nameStart = nameEnd;
        while (nameStart > 0 && isNameChar(page[nameStart - 1])) --nameStart;
        const std::string_view name(page.data() + nameStart, nameEnd - nameStart);
        bool wanted = false;
        for (std::string_view known : kNames) wanted = wanted || SameText(name, known);
        if (!wanted || nameStart == 0 ||
            !(isSpace(page[nameStart - 1]) || page[nameStart - 1] == '/'))
            continue;
        // The value: quoted, or up to white space or the end of the tag.
        size_t start = eq + 1;
        while (start < page.size() && isSpace(page[start])) ++start;
        if (start >= page.size()) break;
        size_t valueStart = start, valueEnd;
        if (page[start] == '"' || page[start] == '\'') {
            valueStart = start + 1;
            valueEnd = page.find(page[start], valueStart);
            if (valueEnd == std::string::npos) break;
        } else {
            valueEnd = valueStart;
            while (valueEnd < page.size() && !isSpace(page[valueEnd]) && page[valueEnd] != '>')
                ++valueEnd;
        }
        const std::string value = page.substr(valueStart, valueEnd - valueStart);
        if (!ReferenceLeavesOutput(value)) continue;
        if (dropped) dropped(value);
        if (out.empty()) out.reserve(page.size());
        out.append(page, copied, nameStart - copied);
        out.append(name);
        out += "=\"#\"";
        copied = valueEnd + (valueStart == start ? 0 : 1);
        eq = copied - 1;
    }
    if (copied == 0) return page;
    out.append(page, copied);
    return out;
}

std::vector<std::string> WriteChmSources(const TDocProject& project,
                                         const std::string& outputFolder,
                                         const TExportProgress& progress,
                                         TChmExportTimings* timings) {
    TPublishSession session(project);
    return WriteChmSources(session, outputFolder, progress, timings);
}

std::vector<std::string> WriteChmSources(TPublishSession& session, const std::string& outputFolder,
                                         const TExportProgress& progress,
                                         TChmExportTimings* timings) {
    const TDocProject& project = session.Project();
    auto start = std::chrono::steady_clock::now();
    EnsureOutputFolder(outputFolder);
    const std::string topicsFolder = EnsureOutputFolder(JoinPath(outputFolder, "topics"));
    const TProjectSettings settings = LoadPublishSettings(project);
    const std::string pageBackground = ColorToHex(settings.DefaultPageBgColor);
    const std::string headerShade = ColorToHex(settings.DefaultHeaderBgColor);
    const std::string footer = BuildChmFooter(settings);
    WriteOutputFile(JoinPath(outputFolder, "style.css"), ChmStyleSheet(settings));
    CopyFolderTree(JoinPath(project.RootPath(), "assets"), JoinPath(outputFolder, "assets"),
                   TFolderCopy::AllFolders, session.RealRoot(),
                   [&](const std::string& note) { session.Note(note); });
    const TTopicHeader defaultHeader = ProjectDefaultHeader(project.RootPath());

    std::vector<const TTopic*> topics;
    std::vector<std::string> pages;
    for (const auto& [id, topic] : project.Topics()) {
        if (topic->ExcludeChm()) continue;
        if (!IsUsableChmTopicId(id)) {
            session.Note("Topic \"" + topic->Title() +
                         "\": its id holds a control character, so it has no page in the CHM file");
            continue;
        }
        topics.push_back(topic.get());
        pages.push_back(PageEntry(id));
    }
    // The code page follows from the titles alone unless they fit both 1251 and another code
    // page (English titles do); then the page text decides: the pages are written in 1251 and
    // kept in memory, to be written again in the other code page when one of them does not fit.
    const std::vector<std::string> titles = ChmTitles(project);
    const TCodePage& ifTextFits = ChooseChmCodePage(titles, true);
    const TCodePage& ifTextDoesNot = ChooseChmCodePage(titles, false);
    const bool textDecides = ifTextFits.number != ifTextDoesNot.number;
    std::vector<std::string> kept(textDecides ? topics.size() : 0);
    std::vector<size_t> written(topics.size());  // a page written again counts only its growth
    std::atomic<bool> allHeld{true};
    auto writePage = [&](size_t i, const std::string& start, const std::string& tail,
                         const TCodePage& codePage) {
        bool held = true;
        std::string encoded = HtmlToCodePage(tail, codePage, &held);
        const size_t size = start.size() + encoded.size();
        session.CountWritten(size > written[i] ? size - written[i] : 0);
        written[i] = size;
        WriteOutputFile(JoinPath(topicsFolder, topics[i]->ID() + ".html"), {start, encoded});
        return held;
    };
    const std::string firstStart = ChmPageStart(ifTextFits.charset);

    // Each page depends only on its topic, so the pages are built on all cores. The JPEG files
    // each page refers to are collected from the page as written (snippets and headers included).
    std::vector<std::vector<std::string>> jpegs(topics.size());
    ParallelFor(
        topics.size(),
        [&](size_t i) {
            const TTopic& topic = *topics[i];
            RunForTopic(topic, [&] {
                const std::string& id = topic.ID();
                std::string body = session.ExpandTopic(topic).html;
                body = RewriteDocLinks(std::move(body), [&](const std::string& target) {
                    return ChmLinkTarget(project, target);
                });
                body = RebaseAssetLinks(RebaseAssetPaths(std::move(body), TPageOutput::Chm));
                TResolvedHeader header = ResolveChmHeader(project, id, defaultHeader);
                body = StripWhiteBackgrounds(std::move(body), TPageOutput::Chm);
                body = ShadeFirstTableRow(std::move(body), headerShade);
                std::string tail = StripInvisibleCharacters(BuildChmPageTail(
                    topic.Title(), body, header.html, header.background, pageBackground, footer));
                tail = DropReferencesLeavingOutput(std::move(tail), [&](const std::string& value) {
                    session.Note(TopicLabel(topic) +
                                 ": a reference that leads out of the project was left out of the "
                                 "CHM file: " +
                                 value);
                });
                CollectJpegReferences(tail, jpegs[i]);
                if (!writePage(i, firstStart, tail, ifTextFits))
                    allHeld.store(false, std::memory_order_relaxed);
                if (textDecides) kept[i] = std::move(tail);
            });
        },
        progress);
    const TCodePage& codePage = allHeld ? ifTextFits : ifTextDoesNot;
    if (codePage.number != ifTextFits.number) {
        const std::string chosenStart = ChmPageStart(codePage.charset);
        ParallelFor(topics.size(), [&](size_t i) {
            RunForTopic(*topics[i], [&] { writePage(i, chosenStart, kept[i], codePage); });
        });
    }
    kept.clear();
    if (timings) timings->pages = SecondsSince(start);

    start = std::chrono::steady_clock::now();
    std::vector<std::string> jpegRefs;
    for (auto& refs : jpegs) jpegRefs.insert(jpegRefs.end(), refs.begin(), refs.end());
    NormalizeJpegCopies(std::move(jpegRefs), outputFolder);
    WriteChmContents(project, outputFolder, codePage);
    WriteChmIndex(project, outputFolder, codePage);
    WriteChmProject(outputFolder,
                    {kChmCompiledFile, FirstChmTopic(project), project.Title(), codePage}, pages);
    if (timings) timings->sources = SecondsSince(start);
    return pages;
}

std::string ExportChm(const TDocProject& project, const std::string& outputFolder,
                      TChmUserPrompts& prompts, const TExportProgress& progress,
                      TChmExportTimings* timings) {
    TPublishSession session(project);
    return ExportChm(session, outputFolder, prompts, progress, timings);
}

std::string ExportChm(TPublishSession& session, const std::string& outputFolder,
                      TChmUserPrompts& prompts, const TExportProgress& progress,
                      TChmExportTimings* timings, int compilerTimeoutMs) {
    WriteChmSources(session, outputFolder, progress, timings);
    auto start = std::chrono::steady_clock::now();
    std::string compiled =
        CompileChm(JoinPath(outputFolder, "project.hhp"), outputFolder, prompts, compilerTimeoutMs);
    if (timings) timings->compile = SecondsSince(start);
    return compiled;
}

}  // namespace tw
