#pragma once
/// The benchmark's figures: each measures the app beside a bare baseline in the same run and states its goal.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace bench {

/// A second baseline of the same subject, measured in the same run and held to a goal of its own.
struct Reference {
    QString what;
    double baseline = 0;
    double goal = 0;
};

/// One measurement of the subject and of its baseline, in the same unit.
struct Measurement {
    double subject = 0;
    double baseline = 0;
    QString unit;
    std::optional<Reference> reference;
    /// What the reader should know of the baseline, printed after the figures (how near it is to the limit).
    QString note;
    /// Set when the figure could not be measured here; the text says why.
    std::optional<QString> missing;
};

struct Figure {
    QString name;
    QString what;
    double goal; // the largest subject / baseline ratio that passes
    std::function<Measurement()> measure;
};

/// Every figure, in the order they are reported.
std::vector<Figure> allFigures();

/// The middle one of a figure's rounds (the upper middle of an even number); 0 when there are none.
double median(std::vector<double> values);
/// "low to high" of a figure's rounds, to three digits.
QString spread(const std::vector<double>& values);

/// The figures of launch and memory: the real programs on a display of their own.
Measurement measureLaunch();
Measurement measureMemory();
/// The main thread's time per frame in the photo picker's cloud tab of a large library, against a small one.
Measurement measureScroll();
/// Resident memory of the app after many rounds of opening, playing and leaving a video of the hot feed.
Measurement measureSoak();
/// The photo picker's album tab scrolled to its end in the real app: 10,000 photos against 1,000.
Measurement measureAlbum();
/// The album tab's first screen of tiles after a launch: 50,000 photos against 1,000, with and without the index.
Measurement measureAlbumOpen();

/// The resident memory of a running process, in MiB (0 when it cannot be read).
double residentMiB(qint64 pid);

/// The figures against the local service and the codec libraries, each in a temporary data folder of its own.
Measurement measureUpload();
Measurement measureSync();
Measurement measurePlayback();

} // namespace bench
