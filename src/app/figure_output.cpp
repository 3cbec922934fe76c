#include "app/figure_output.h"

#include <cmath>
#include <vector>

#include "app/module_folders.h"
#include "figure/figure_interface.h"
#include "io/module_loader.h"

namespace psk {

namespace {

// The figure as the module takes it: pointers into the plan and into the
// arrays made here, all alive for the length of the call.
class FigureView {
  public:
    FigureView(const FigurePlan& plan, FigureFormat format) {
        points_.resize(plan.Panels.size());
        theories_.resize(plan.Panels.size());
        curves_.resize(plan.Panels.size());
        maps_.resize(plan.Panels.size());
        mapRates_.resize(plan.Panels.size());
        for (std::size_t p = 0; p < plan.Panels.size(); ++p) {
            const FigurePanel& panel = plan.Panels[p];
            points_[p].resize(panel.Curves.size());
            theories_[p].resize(panel.Curves.size());
            for (std::size_t c = 0; c < panel.Curves.size(); ++c) {
                const FigureSeries& series = panel.Curves[c];
                for (const FigureSample& s : series.Samples)
                    points_[p][c].push_back({s.X, s.Failures, s.Counted, s.Rate, s.Low, s.High});
                for (const std::optional<double>& t : series.Theory)
                    theories_[p][c].push_back(t ? *t : NAN);
            }
            for (std::size_t c = 0; c < panel.Curves.size(); ++c)
                curves_[p].push_back({panel.Curves[c].Label.c_str(), panel.Curves[c].Note.c_str(),
                                      points_[p][c].data(),
                                      points_[p][c].size(),
                                      panel.Curves[c].Theory.empty() ? nullptr : theories_[p][c].data()});
            if (panel.Map) {
                for (const std::optional<double>& rate : panel.Map->Rates)
                    mapRates_[p].push_back(rate ? *rate : NAN);
                maps_[p] = {panel.Map->X.data(), panel.Map->X.size(), panel.Map->Y.data(),
                            panel.Map->Y.size(), mapRates_[p].data()};
            }
        }
        for (std::size_t p = 0; p < plan.Panels.size(); ++p)
            panels_.push_back({plan.Panels[p].Title.c_str(), curves_[p].data(), curves_[p].size(),
                               plan.Panels[p].Map ? &maps_[p] : nullptr});
        for (const std::string& label : plan.XCategories)
            xCategories_.push_back(label.c_str());
        for (const std::string& label : plan.YCategories)
            yCategories_.push_back(label.c_str());
        figure_ = {format == FigureFormat::Png   ? PSK_FIGURE_PNG
                   : format == FigureFormat::Svg ? PSK_FIGURE_SVG
                                                 : PSK_FIGURE_PDF,
                   plan.Title.c_str(),
                   plan.XTitle.c_str(),
                   plan.YTitle.c_str(),
                   plan.ColourTitle.c_str(),
                   {xCategories_.data(), xCategories_.size()},
                   {yCategories_.data(), yCategories_.size()},
                   panels_.data(),
                   panels_.size()};
    }

    const psk_figure& Figure() const { return figure_; }

  private:
    std::vector<std::vector<std::vector<psk_figure_point>>> points_;
    std::vector<std::vector<std::vector<double>>> theories_;
    std::vector<std::vector<psk_figure_curve>> curves_;
    std::vector<psk_figure_map> maps_;
    std::vector<std::vector<double>> mapRates_;
    std::vector<psk_figure_panel> panels_;
    std::vector<const char*> xCategories_;
    std::vector<const char*> yCategories_;
    psk_figure figure_{};
};

int Collect(void* context, const unsigned char* bytes, size_t size) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), size);
    return 0;
}

}  // namespace

Expected<std::string, Problem> DrawFigure(const FigurePlan& figure, FigureFormat format) {
    const Expected<void*, Problem> symbol =
        FindModuleSymbol(ProgramModuleFolders, PSK_FIGURE_MODULE_NAME, PSK_FIGURE_MODULE_INIT);
    if (!symbol)
        return Fail(ProblemKind::Unavailable, "cannot draw figures: ", symbol.error().Text);
    const auto init = reinterpret_cast<psk_figure_module_init_function>(*symbol);
    const psk_figure_draw_function draw = init(PSK_FIGURE_INTERFACE_VERSION);
    if (draw == nullptr)
        return Fail(ProblemKind::Unavailable, "cannot draw figures: " PSK_FIGURE_MODULE_NAME
                                              " is built for another figure interface");
    const FigureView view(figure, format);
    std::string bytes;
    char error[256] = "";
    if (draw(&view.Figure(), Collect, &bytes, error, sizeof error) != 0)
        return Fail(ProblemKind::Unavailable, "cannot draw the figure: ", error);
    return bytes;
}

}  // namespace psk
