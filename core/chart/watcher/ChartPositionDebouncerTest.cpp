/*
 * Drives ChartPositionDebouncer through scripted scans and checks which transitions fire, at which
 * scan index, and what state and observation remain. The Scan builders assemble observations. run
 * stamps each scan with a rising observedAt, feeds it to ingest and collects every transition as a
 * Fired record. expectSequences builds a fresh debouncer from each Sequence's three confirmation
 * counts and compares the whole list of transitions. The later tests read the debouncer's
 * accessors after a run, inspect the observation a close carries, and check reset and the
 * transition-kind helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/chart/watcher/ChartPositionDebouncer.h"

namespace halvex {
namespace {

// One scripted scan. `read(p)` is a readable label of size p on a still chart; `gone()` is a scan
// without label or position line and without a price axis; the modifiers add the picture's details.
struct Scan {
    // The observation that is ingested; every modifier edits it and returns *this, so calls chain,
    // as in read(1).entry(100, 0.5).
    ChartTradeObservation observation;

    // The rect's origin stays at (0.6, 0.4), so only the shape varies; the tests compare 0.02×0.04
    // badges with 0.02×0.02 and 0.05×0.04 ones.
    Scan& badge(double width, double height) {
        observation.badgeRect = ChartNormalizedRect{0.6, 0.4, width, height};
        return *this;
    }
    // In the sequences, -1 with a negative size is a colour that agrees with the reading, and +1
    // with a negative size contradicts it.
    Scan& side(std::int64_t value) {
        observation.badgeSide = value;
        return *this;
    }
    // Values of 0.006 and 0.01 stand for a scrolling chart: changes read then are refused, and a
    // position whose entry is known is held.
    Scan& shift(double value) {
        observation.viewportShift = value;
        return *this;
    }
    // Sizes read from carried-forward values are expected never to confirm a change.
    Scan& carried() {
        observation.valuesCarriedForward = true;
        return *this;
    }
    // The tolerance may be nullopt, negative, NaN or infinite; the tests expect each of the last
    // three to act like no tolerance.
    Scan& entry(double price, std::optional<double> tolerance) {
        observation.entryPrice = price;
        observation.entryPriceTolerance = tolerance;
        return *this;
    }
    // The expectations judge whether the entry can be seen against low..high widened by the
    // tolerance: entry 100 with tolerance 1.0 is visible on 101..120 and closes, while with 0.5 it
    // is not and the position is held.
    Scan& axis(double low, double high) {
        observation.priceAxisReadable = true;
        observation.visiblePriceLow = low;
        observation.visiblePriceHigh = high;
        return *this;
    }
    // The pnl of the last matched reading reappears on the close observation.
    Scan& pnl(double value) {
        observation.pnl = value;
        return *this;
    }
};

// Only detected, position, confidence 0.9 and one evidence tag are set; there is no axis, entry or
// shift, so this is a plain readable scan on a still chart.
Scan read(double position) {
    Scan scan;
    scan.observation.detected = true;
    scan.observation.position = position;
    scan.observation.confidence = 0.9;
    scan.observation.evidence = {"filled-position-badge"};
    return scan;
}

// A default observation: nothing detected, no position line, no readable axis. With no known
// entry, each one counts toward a close.
Scan gone() { return Scan{}; }

// The label is unreadable but the position line is still drawn.
Scan lineOnly() {
    Scan scan;
    scan.observation.positionLinePresent = true;
    return scan;
}

// Returns `times` copies of the same scan.
std::vector<Scan> repeat(const Scan& scan, int times) { return std::vector<Scan>(static_cast<std::size_t>(times), scan); }

// Joins the parts in the order given.
std::vector<Scan> concat(std::initializer_list<std::vector<Scan>> parts) {
    std::vector<Scan> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// scan is the zero-based index into the scripted list, not the observedAt stamp; previous and
// position are copied from the transition.
struct Fired {
    std::size_t scan;
    ChartPositionTransitionKind kind;
    double previous;
    double position;

    bool operator==(const Fired&) const = default;
};

// Lets gtest print a mismatch as "#index kind previous->position".
std::ostream& operator<<(std::ostream& out, const Fired& f) {
    return out << "#" << f.scan << " " << rawValue(f.kind) << " " << f.previous << "->" << f.position;
}

// Overwrites each scan's observedAt with 1000 + i, so times are distinct and increasing. The
// debouncer keeps its state after the call, which lets later tests run further scans on the same
// instance.
std::vector<Fired> run(ChartPositionDebouncer& debouncer, const std::vector<Scan>& scans) {
    std::vector<Fired> fired;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        auto observation = scans[i].observation;
        observation.observedAt = 1000.0 + static_cast<double>(i);
        if (const auto transition = debouncer.ingest(observation)) {
            fired.push_back({i, transition->kind, transition->previousPosition, transition->position});
        }
    }
    return fired;
}

// name labels failure output; open, change and close are passed unchanged to the constructor.
struct Sequence {
    const char* name;
    std::int64_t open;
    std::int64_t change;
    std::int64_t close;
    std::vector<Scan> scans;
    std::vector<Fired> expected;
};

using K = ChartPositionTransitionKind;

// Each sequence gets its own debouncer, so no state leaks from one case into the next.
void expectSequences(const std::vector<Sequence>& sequences) {
    for (const auto& sequence : sequences) {
        ChartPositionDebouncer debouncer(sequence.open, sequence.change, sequence.close);
        EXPECT_EQ(run(debouncer, sequence.scans), sequence.expected) << sequence.name;
    }
}

TEST(ChartPositionDebouncer, ConfirmsExactlyTheTransitionsOfEachSequence) {
    // Traces with open=2 and close=4: read(1), read(1) confirms at index 1. Absent scans at 2..5
    // close at 5. A read(1) at index 5 after three absent scans restarts the count, so absent
    // scans at 6..9 close at 9. With open=1, read(-1) opens at 0, and change=3 needs -2 at indexes
    // 1, 2 and 3, so the add fires at 3.
    expectSequences({
        {"two equal readings open", 2, 2, 4, {read(1), read(1)}, {{1, K::entry, 0, 1}}},
        {"a different reading restarts the opening", 2, 2, 4, {read(1), read(2), read(2)}, {{2, K::entry, 0, 2}}},
        {"a confirmation count of 0 acts as 1", 0, 0, 0, {read(1)}, {{0, K::entry, 0, 1}}},
        {"add", 2, 2, 4, {read(1), read(1), read(3), read(3)}, {{1, K::entry, 0, 1}, {3, K::add, 1, 3}}},
        {"partial exit", 2, 2, 4, {read(3), read(3), read(1), read(1)},
         {{1, K::entry, 0, 3}, {3, K::partialExit, 3, 1}}},
        {"reversal long to short", 2, 2, 4, {read(1), read(1), read(-1), read(-1)},
         {{1, K::entry, 0, 1}, {3, K::reversal, 1, -1}}},
        {"reversal agreeing with the badge colour", 2, 2, 4,
         {read(2), read(2), read(-2).side(-1), read(-2).side(-1)}, {{1, K::entry, 0, 2}, {3, K::reversal, 2, -2}}},
        {"short entry and add", 1, 3, 4, {read(-1), read(-2), read(-2), read(-2)},
         {{0, K::entry, 0, -1}, {3, K::add, -1, -2}}},
        {"close after four qualifying absent scans", 2, 2, 4, concat({{read(1), read(1)}, repeat(gone(), 4)}),
         {{1, K::entry, 0, 1}, {5, K::close, 1, 0}}},
        {"a readable scan in between restarts the close count", 2, 2, 4,
         concat({{read(1), read(1)}, repeat(gone(), 3), {read(1)}, repeat(gone(), 4)}),
         {{1, K::entry, 0, 1}, {9, K::close, 1, 0}}},
        {"a held scan restarts the close count", 2, 2, 4,
         concat({{read(1), read(1)}, repeat(gone(), 3), {lineOnly()}, repeat(gone(), 4)}),
         {{1, K::entry, 0, 1}, {9, K::close, 1, 0}}},
        {"the position line holds the position", 2, 2, 4, concat({{read(1), read(1)}, repeat(lineOnly(), 30)}),
         {{1, K::entry, 0, 1}}},
        {"after a close one reading does not reopen", 2, 2, 1, {read(1), read(1), gone(), read(1)},
         {{1, K::entry, 0, 1}, {2, K::close, 1, 0}}},
        {"after a close a new position opens again", 2, 2, 1, {read(1), read(1), gone(), read(-2), read(-2)},
         {{1, K::entry, 0, 1}, {2, K::close, 1, 0}, {4, K::entry, 0, -2}}},
        {"no known entry: absent scans close whatever the axis", 2, 2, 2,
         {read(1), read(1), gone().shift(0.5), gone().axis(10, 20)}, {{1, K::entry, 0, 1}, {3, K::close, 1, 0}}},
        {"entry in range within the tolerance: closes", 2, 2, 4,
         concat({{read(1).entry(100, 1.0), read(1).entry(100, 1.0)}, repeat(gone().axis(101, 120), 4)}),
         {{1, K::entry, 0, 1}, {5, K::close, 1, 0}}},
    });
}

TEST(ChartPositionDebouncer, HoldsWhileTheEntryCannotBeSeen) {
    // The entry is taken from the first scan and kept although the second read(1) has none. In the
    // negative-tolerance case, entry 100 lies below 100.5..120 with no widening, so the position
    // is held. When the view scrolls back, close=2: off-screen scans at 2..6 only hold, and the
    // visible ones at 7 and 8 close at 8.
    expectSequences({
        {"entry below the visible range", 2, 2, 4,
         concat({{read(1).entry(100, 0.5), read(1).entry(100, 0.5)}, repeat(gone().axis(101, 120), 40)}),
         {{1, K::entry, 0, 1}}},
        {"entry known, axis unreadable", 2, 2, 4,
         concat({{read(1).entry(100, 0.5), read(1)}, repeat(gone(), 40)}), {{1, K::entry, 0, 1}}},
        {"entry known, chart scrolling", 2, 2, 4,
         concat({{read(1).entry(100, 0.5), read(1)}, repeat(gone().axis(90, 110).shift(0.006), 40)}),
         {{1, K::entry, 0, 1}}},
        {"a negative tolerance counts as none", 2, 2, 4,
         concat({{read(1).entry(100, -5), read(1)}, repeat(gone().axis(100.5, 120), 40)}), {{1, K::entry, 0, 1}}},
        {"scrolled back into view: the count starts then", 2, 2, 2,
         concat({{read(1).entry(100, 0.5), read(1)}, repeat(gone().axis(101, 120), 5),
                 repeat(gone().axis(90, 120), 2)}),
         {{1, K::entry, 0, 1}, {8, K::close, 1, 0}}},
    });

    // Off-screen scans raise heldAbsentScans but leave consecutiveAbsent at 0, so six of them
    // bring no close any nearer.
    ChartPositionDebouncer debouncer(2, 2, 4);
    run(debouncer, concat({{read(1).entry(100, 0.5), read(1)}, repeat(gone().axis(101, 120), 6)}));
    EXPECT_TRUE(debouncer.positionOffScreen());
    EXPECT_FALSE(debouncer.positionLineHeld());
    EXPECT_EQ(debouncer.heldAbsentScans(), 6);
    EXPECT_EQ(debouncer.consecutiveAbsent(), 0);
    EXPECT_EQ(debouncer.activePosition(), 1.0);

    // Switching to line-only holds flips the two hold flags, and heldAbsentScans keeps counting
    // across both kinds of hold, 6 + 2 = 8.
    run(debouncer, {lineOnly(), lineOnly()});
    EXPECT_TRUE(debouncer.positionLineHeld());
    EXPECT_FALSE(debouncer.positionOffScreen());
    EXPECT_EQ(debouncer.heldAbsentScans(), 8);
}

// A phantom transition cuts a clip for a trade that never happened; none of these noisy sequences
// may produce anything beyond the opening.
TEST(ChartPositionDebouncer, NoisyReadingsFireNoPhantomTransitions) {
    // Each block has at most two absent scans in a row before a read(2), well under close=4, so
    // the absent count restarts each time.
    std::vector<Scan> dropouts{read(2), read(2)};
    for (int i = 0; i < 20; ++i) dropouts.insert(dropouts.end(), {gone(), read(2), gone(), gone(), read(2)});
    // Every misread is followed at once by the true size 2, so no candidate reaches the two
    // readings that change=2 needs.
    std::vector<Scan> misreads{read(2), read(2)};
    for (const double misread : {7.0, 20.0, 0.5, 3.0, 1.0, 2.5, 22.0}) misreads.insert(misreads.end(), {read(misread), read(2)});
    std::vector<Scan> alternating{read(2), read(2)};
    for (int i = 0; i < 10; ++i) alternating.insert(alternating.end(), {read(3), read(2)});
    // Two read(3) scans separated by unreadable scans must not confirm an add, so the expectation
    // requires that unreadable scans break a candidate's run.
    std::vector<Scan> alternatingNoise{read(2), read(2)};
    for (int i = 0; i < 10; ++i) alternatingNoise.insert(alternatingNoise.end(), {read(3), gone(), read(3), lineOnly()});

    // With open=3, read(1) scans split by unreadable ones never open. Sizes 1.0000005 and
    // 0.9999995 lie within positionTolerance of the active 1, count as the active size and break
    // the run of 3.
    expectSequences({
        {"single-scan dropouts while open", 2, 2, 4, dropouts, {{1, K::entry, 0, 2}}},
        {"dropouts while opening", 3, 2, 4, {read(1), gone(), read(1), gone(), read(1), lineOnly(), read(1)}, {}},
        {"one-scan misread sizes", 2, 2, 4, misreads, {{1, K::entry, 0, 2}}},
        {"a misread alternating with the true size", 2, 2, 4, alternating, {{1, K::entry, 0, 2}}},
        {"a misread split by unreadable scans", 2, 2, 4, alternatingNoise, {{1, K::entry, 0, 2}}},
        {"brief sign flips", 2, 2, 4,
         {read(2), read(2), read(-2), read(2), read(-2).side(-1), read(2), read(-2).side(-1), gone(), read(-2).side(-1)},
         {{1, K::entry, 0, 2}}},
        {"a flipped sign the badge colour contradicts", 2, 2, 4, concat({{read(2), read(2)}, repeat(read(-2).side(1), 10)}),
         {{1, K::entry, 0, 2}}},
        {"sign flips while opening", 2, 2, 4, {read(1), read(-1), read(1), read(-1), read(1)}, {}},
        {"sizes within 1e-6 of the active one", 2, 2, 4,
         {read(1), read(1), read(3), read(1.0000005), read(3), read(0.9999995), read(3)}, {{1, K::entry, 0, 1}}},
        {"changes read from carried-forward values", 2, 2, 4, concat({{read(2), read(2)}, repeat(read(5).carried(), 10)}),
         {{1, K::entry, 0, 2}}},
        {"changes read while scrolling", 2, 2, 4, concat({{read(2), read(2)}, repeat(read(5).shift(0.006), 10)}),
         {{1, K::entry, 0, 2}}},
        {"a refused scan breaks the run of a change", 2, 2, 4,
         {read(2), read(2), read(5), read(5).shift(0.01), read(5), read(5).carried(), read(5)},
         {{1, K::entry, 0, 2}}},
        {"a badge alternating between two sizes", 2, 2, 4,
         {read(2).badge(0.02, 0.04), read(2).badge(0.02, 0.04), read(5).badge(0.02, 0.04), read(5).badge(0.02, 0.02),
          read(5).badge(0.02, 0.04), read(5).badge(0.02, 0.02), read(5).badge(0.02, 0.04)},
         {{1, K::entry, 0, 2}}},
        {"a badge that changes shape while the size changes", 2, 2, 4,
         {read(2).badge(0.02, 0.04), read(2).badge(0.02, 0.04), read(5).badge(0.05, 0.04), read(5).badge(0.02, 0.04)},
         {{1, K::entry, 0, 2}}},
        {"unreadable positions never open", 1, 1, 1,
         [] {
             // Must fire nothing even with every count at 1: a size of zero, NaN or ±infinity, an
             // undetected scan, and a detected scan with no position.
             std::vector<Scan> scans;
             for (const double bad : {0.0, std::nan(""), std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity()}) {
                 scans.push_back(read(bad));
             }
             Scan undetected = read(1);
             undetected.observation.detected = false;
             scans.push_back(undetected);
             Scan noPosition = read(1);
             noPosition.observation.position.reset();
             scans.push_back(noPosition);
             return scans;
         }(),
         {}},
        {"fewer absent scans than the close needs, repeatedly", 2, 2, 4,
         [] {
             // Three absent scans then read(1), ten times: the absent count peaks at 3, one short
             // of close=4.
             std::vector<Scan> scans{read(1), read(1)};
             for (int i = 0; i < 10; ++i) scans.insert(scans.end(), {gone(), gone(), gone(), read(1)});
             return scans;
         }(),
         {{1, K::entry, 0, 1}}},
    });
}

TEST(ChartPositionDebouncer, ABadgeOfAnotherShapeIsRefusedOnceThenBecomesTheReference) {
    // Each change is compared with the previous readable scan: a half-height badge is refused when it
    // first appears and judged against itself from then on.
    ChartPositionDebouncer debouncer(2, 2, 4);
    // Index 2's half-height badge differs from index 1's and is refused. Index 3 matches index 2
    // and starts the candidate, and index 4 confirms it, so the add fires at 4 with one refused
    // scan counted.
    const auto fired = run(debouncer, {read(1).badge(0.02, 0.04), read(1).badge(0.02, 0.04),
                                       read(3).badge(0.02, 0.02), read(3).badge(0.02, 0.02),
                                       read(3).badge(0.02, 0.02)});
    EXPECT_EQ(fired, (std::vector<Fired>{{1, K::entry, 0, 1}, {4, K::add, 1, 3}}));
    EXPECT_EQ(debouncer.uncorroboratedChangeScans(), 1);
}

TEST(ChartPositionDebouncer, CountsRefusedChangesAndClearsTheCandidate) {
    ChartPositionDebouncer debouncer(2, 2, 4);
    // The +1 colour contradicts each -2, so all three scans are refused and none leaves a
    // candidate.
    run(debouncer, {read(2), read(2), read(-2).side(1), read(-2).side(1), read(-2).side(1)});
    EXPECT_EQ(debouncer.uncorroboratedChangeScans(), 3);
    EXPECT_EQ(debouncer.candidatePosition(), std::nullopt);
    run(debouncer, {read(4)});
    // A new size that is not refused becomes the candidate with one confirmation.
    EXPECT_EQ(debouncer.candidatePosition(), 4.0);
    EXPECT_EQ(debouncer.candidateConfirmations(), 1);
    // Reading the active size again drops the candidate. consecutivePresent is 7 because all seven
    // readable scans count, refused ones included.
    run(debouncer, {read(2)});
    EXPECT_EQ(debouncer.candidatePosition(), std::nullopt);
    EXPECT_EQ(debouncer.consecutivePresent(), 7);
    // An absent scan zeroes the present count but leaves the refused-change count at 3.
    run(debouncer, {gone()});
    EXPECT_EQ(debouncer.consecutivePresent(), 0);
    EXPECT_EQ(debouncer.consecutiveAbsent(), 1);
    EXPECT_EQ(debouncer.uncorroboratedChangeScans(), 3);
}

TEST(ChartPositionDebouncer, TheCloseCarriesTheLastOpenReading) {
    ChartPositionDebouncer debouncer(2, 2, 4);
    auto last = read(2).entry(5001.25, 0.25).pnl(37.5);
    last.observation.currency = ChartPnLUnit::usd;
    last.observation.symbol = "ES1!";
    last.observation.pane = ChartPane{1, 2, 0.5, 1.0};
    last.observation.textSnippets = {"2 +37.50 USD"};
    last.observation.evidence = {"position-line", "filled-position-badge"};
    last.observation.confidence = 0.82;
    // Opens at index 1. Index 2 has no entry price, a pnl of 40 and the evidence "late", so it
    // becomes the last matched reading while the entry 5001.25 stays known.
    std::vector<Scan> scans{read(2).pnl(10), last, read(2)};  // the last scan has no entry price
    scans.back().observation.pnl = 40.0;
    scans.back().observation.evidence = {"late"};
    // The entry is known, so only scans whose axis shows it count toward the close.
    for (int i = 0; i < 3; ++i) scans.push_back(gone().axis(4990, 5010));
    // The fourth absent scan with the entry visible closes at index 6. Its text count is carried
    // into the close, but its OCR candidates are not.
    Scan closing = gone().axis(4990, 5010);
    closing.observation.recognizedTextCount = 9;
    closing.observation.candidates = {ChartOCRCandidate{"noise", 0.2, 0, 0, 0.1, 0.1, {}, {}, {}, {}}};
    scans.push_back(closing);

    std::optional<ChartPositionTransition> close;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        auto observation = scans[i].observation;
        observation.observedAt = 2000.0 + static_cast<double>(i);
        if (auto transition = debouncer.ingest(observation)) close = transition;
    }
    ASSERT_TRUE(close);
    EXPECT_EQ(close->kind, K::close);
    EXPECT_EQ(close->previousPosition, 2.0);
    EXPECT_EQ(close->position, 0.0);

    // The close merges three sources: observedAt and recognizedTextCount from the closing scan;
    // pnl, confidence 0.9 and evidence from index 2 plus the close tag; and the entry from the
    // known price. Currency, symbol, pane and snippets come out empty because index 2 had none.
    ChartTradeObservation expected;
    expected.observedAt = 2006.0;
    expected.recognizedTextCount = 9;
    expected.detected = false;
    expected.position = 0.0;
    expected.pnl = 40.0;
    expected.confidence = 0.9;
    expected.evidence = {"late", "overlay-absent-confirmed"};
    expected.entryPrice = 5001.25;
    expected.entryPriceTolerance = 0.25;
    EXPECT_EQ(close->observation, expected);

    // A close clears the active position, the known entry, the matched reading and the absent
    // count.
    EXPECT_EQ(debouncer.activePosition(), std::nullopt);
    EXPECT_EQ(debouncer.knownEntryPrice(), std::nullopt);
    EXPECT_EQ(debouncer.knownEntryPriceTolerance(), std::nullopt);
    EXPECT_EQ(debouncer.lastMatchedObservation(), std::nullopt);
    EXPECT_EQ(debouncer.consecutiveAbsent(), 0);
}

TEST(ChartPositionDebouncer, TheCloseKeepsSymbolPaneAndSnippetsOfTheLastReading) {
    // With all counts at 1 and no entry known, one reading opens and one absent scan closes.
    ChartPositionDebouncer debouncer(1, 1, 1);
    auto open = read(-1).pnl(-5);
    open.observation.currency = ChartPnLUnit::eur;
    open.observation.symbol = "DAX";
    open.observation.pane = ChartPane{0, 2, 0.0, 0.5};
    open.observation.textSnippets = {"-1 -5.00 EUR"};
    open.observation.takeProfit = ChartProtectiveLevel{10, ChartPnLUnit::eur, {}, {}};
    debouncer.ingest(open.observation);
    const auto close = debouncer.ingest(gone().observation);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->observation.symbol, "DAX");
    EXPECT_EQ(close->observation.pane, open.observation.pane);
    EXPECT_EQ(close->observation.currency, ChartPnLUnit::eur);
    EXPECT_EQ(close->observation.textSnippets, open.observation.textSnippets);
    EXPECT_EQ(close->observation.takeProfit, std::nullopt);  // levels do not outlive the position
    EXPECT_EQ(close->observation.evidence,
              (std::vector<std::string>{"filled-position-badge", "overlay-absent-confirmed"}));
}

TEST(ChartPositionDebouncer, AnUnusableToleranceCountsAsNone) {
    // A NaN tolerance would put the entry outside every range and hold the position for ever.
    for (const double tolerance : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // With close=2, the entry 100 lies inside 99..120, so two absent scans close at index 2.
        // Against 101..120 it is out of view, and the position stays open.
        ChartPositionDebouncer inRange(1, 1, 2);
        EXPECT_EQ(run(inRange, {read(1).entry(100, tolerance), gone().axis(99, 120), gone().axis(99, 120)}),
                  (std::vector<Fired>{{0, K::entry, 0, 1}, {2, K::close, 1, 0}}))
            << tolerance;
        ChartPositionDebouncer outOfRange(1, 1, 2);
        EXPECT_EQ(run(outOfRange, {read(1).entry(100, tolerance), gone().axis(101, 120), gone().axis(101, 120)}),
                  (std::vector<Fired>{{0, K::entry, 0, 1}}))
            << tolerance;
    }
}

TEST(ChartPositionDebouncer, ResetKeepsOnlyTheConfirmationCounts) {
    // An open count of 0 is raised to 1; the other counts are kept as given.
    ChartPositionDebouncer debouncer(0, 3, 5);
    EXPECT_EQ(debouncer.openConfirmations(), 1);
    EXPECT_EQ(debouncer.changeConfirmations(), 3);
    EXPECT_EQ(debouncer.closeConfirmations(), 5);
    // Opens at index 0 with a known entry, then builds a refused change, a candidate and a held
    // scan, so reset has state to clear.
    run(debouncer, {read(1).entry(10, 1), read(-1).side(1), read(4), lineOnly()});
    ASSERT_TRUE(debouncer.activePosition());
    debouncer.reset();
    // The defaulted operator== compares every field, so this checks that reset leaves nothing but
    // the three counts.
    EXPECT_EQ(debouncer, ChartPositionDebouncer(1, 3, 5));
}

TEST(ChartPositionTransitionKind, RawValuesInOrder) {
    // The raw values are camelCase, so the hyphenated "partial-exit" does not parse.
    const std::vector<std::string> expected{"entry", "add", "partialExit", "reversal", "close"};
    ASSERT_EQ(allChartPositionTransitionKinds.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rawValue(allChartPositionTransitionKinds[i]), expected[i]);
        EXPECT_EQ(parseChartPositionTransitionKind(expected[i]), allChartPositionTransitionKinds[i]);
    }
    EXPECT_EQ(parseChartPositionTransitionKind("partial-exit"), std::nullopt);
}

TEST(ChartPositionTransitionKind, FollowsFromThePreviousAndTheNewSize) {
    using K = ChartPositionTransitionKind;
    // From 0 is an entry and to 0 is a close. The same sign with a larger size is an add, and with
    // a smaller size a partial exit. A change of sign, such as -3 to 0.5, is a reversal.
    const std::tuple<double, double, K> cases[] = {
        {0, 2, K::entry},   {0, -0.5, K::entry},      {2, 3, K::add},      {-2, -4, K::add},
        {3, 1, K::partialExit}, {-4, -3, K::partialExit}, {1, -2, K::reversal}, {-3, 0.5, K::reversal},
        {-3, 0, K::close},  {2, 0, K::close},
    };
    for (const auto& [previous, position, kind] : cases) {
        EXPECT_EQ(transitionKind(previous, position), kind) << previous << " -> " << position;
    }
}

}  // namespace
}  // namespace halvex
