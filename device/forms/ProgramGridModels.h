#pragma once
// The models of the device pages' program grids: each reads the program image
// it shows (kept by QZnet for the program's lifetime) when a cell is drawn.
//   AsiPdfGrid   the PID filter block of one ASI input (TAsiPidFilterModel)
//   AsiPsiGrid   the ASI PSI inserter program (TAsiPsiProgramModel)
//   StringGrid8  the multiformat PID filter program (TAsi6PidFilterModel)
//   PFgrid       the IP remultiplexer's PID filter program of an output (TPidFilterModel)
#include "construction/forms/GridModel.h"
#include "device/IpProgramTables.h"

class TMemoryStream;

class TAsiPidFilterModel : public TGridModel {
    Q_OBJECT
public:
    TAsiPidFilterModel(const TMemoryStream& image, QObject* parent);
    // The input shown (0 .. 7); Reload draws it.
    void SetInput(int input) { input_ = input; }

protected:
    int ImageRows() const override;
    AnsiString ImageText(int col, int row) const override;
    std::optional<uint32_t> Colour(int col, int row) const override;

private:
    const TMemoryStream& image_;
    int input_ = 0;
};

class TAsiPsiProgramModel : public TGridModel {
    Q_OBJECT
public:
    TAsiPsiProgramModel(const TMemoryStream& program, QObject* parent);

protected:
    int ImageRows() const override;
    AnsiString ImageText(int col, int row) const override;
    std::optional<uint32_t> Colour(int col, int row) const override;

private:
    const TMemoryStream& program_;
};

class TAsi6PidFilterModel : public TGridModel {
    Q_OBJECT
public:
    TAsi6PidFilterModel(const TMemoryStream& program, QObject* parent);

protected:
    int ImageRows() const override;
    AnsiString ImageText(int col, int row) const override;
    std::optional<uint32_t> Colour(int col, int row) const override;

private:
    const TMemoryStream& program_;
};

class TPidFilterModel : public TGridModel {
    Q_OBJECT
public:
    // Rows of the grid when the program has fewer.
    static constexpr int MinRows = 257;
    explicit TPidFilterModel(QObject* parent);
    // The program shown (the selected output's); Reload draws it.
    void SetProgram(const TMemoryStream* program) { program_ = program; }

protected:
    int ImageRows() const override;
    AnsiString ImageText(int col, int row) const override;
    std::optional<uint32_t> Colour(int col, int row) const override;

private:
    const TMemoryStream* program_ = nullptr;
    TGrid titles_;
};

// Rows 1 .. of a PID filter grid as the program rebuilders read them.
TGridRows GridRowsOf(const TGridModel& grid);
