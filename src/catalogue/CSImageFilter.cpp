#include "catalogue/CSImageFilter.h"

// A null `pure_` is replaced by `after_`; this is safe because `pure` is initialised first, before
// `after_` is moved into `after`.
CSImageFilter::CSImageFilter(platform::AssetPicture pure_, platform::AssetPicture before_,
                             platform::AssetPicture after_, QString name_,
                             std::optional<platform::NamedColor> backColor_)
    : pure(pure_.isNull() ? after_ : std::move(pure_))
    , before(std::move(before_))
    , after(std::move(after_))
    , name(std::move(name_))
    , backColor(std::move(backColor_)) {}
