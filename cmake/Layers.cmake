# The program's layers, from the bottom up. Includes run one way: a file may
# include the headers of its own layer and of the layers below it, never of a
# layer above. Each layer is a static library of its toolkit-free core (the
# .cpp files directly in its folders) and one of its Qt forms (<folder>/forms/),
# varenholt_<layer> and varenholt_<layer>_forms, that link only the layers
# below. The build gives each layer an include root of its own that holds only
# its folders and those of the layers below (build/layers/<layer>/), so an
# upward include does not compile; the test Layers.IncludesRunDownwards says
# which file and rule when one is written.
#
# Read by the top-level CMakeLists.txt and by CheckLayers.cmake (cmake -P).
set(VARENHOLT_LAYERS common state analysis construction device_link device shell)

# The folders of each layer (a folder's forms/ belongs to the same layer).
set(VARENHOLT_LAYER_common common)
set(VARENHOLT_LAYER_state state)
set(VARENHOLT_LAYER_analysis analysis)
set(VARENHOLT_LAYER_construction construction)
set(VARENHOLT_LAYER_device_link device/link)
set(VARENHOLT_LAYER_device device device/ip device/asi device/multiformat device/clock)
set(VARENHOLT_LAYER_shell shell)

# The libraries beside the layers (libundrosa.so, libvistelle.so): each stands
# on common alone.
set(VARENHOLT_SIDE_LIBRARIES receiver viewer)
# The headers of a side library that a layer, and every layer above it, reads:
# the device link binds the receiver library by its header.
set(VARENHOLT_LAYER_device_link_READS receiver)
