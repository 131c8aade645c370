/*
 * Maps a sound category name to a pair of word lists, adjectives and nouns, from which preset
 * names can be built. A lookup goes through wordsFor, which searches a constant table keyed by
 * category and falls back to the shared pool when the key is missing, so a caller gets a filled
 * pool either way and needs no error path. The table and the shared pool are each built on first
 * use and then stay unchanged until program exit. Results are handed out as references into that
 * static storage, so no word list is copied and there is no set-up call to make first.
 */
#include "tools/presetgen/Words.h"

#include <map>

namespace presetgen
{
namespace
{
// Holds the table inside a function rather than as a namespace-level object, so it is built when
// first asked for and can be used even from another file's static initialiser. The unnamed
// namespace keeps it private to this source file; other code reaches a category's words through
// wordsFor, which adds the fallback.
const std::map<std::string, WordPool>& pools()
{
    // Each entry is a key followed by a WordPool written as two brace lists, and the order
    // matters: adjectives come first, nouns second, matching the member order in the struct. Both
    // lists hold strings, so swapping them would still compile and would only show up as reversed
    // words. Keys must be unique, since a map keeps just one entry per key and drops a repeat
    // without any error. The order of the entries has no effect, because the map sorts by key, but
    // word order within a list is kept, so code that picks by index would get different words
    // after a reorder. Bass, for example, has 30 adjectives and 30 nouns, giving 900 ordered
    // pairs.
    static const std::map<std::string, WordPool> table {
        { "Bass",
          { { "Sunken", "Heavy", "Peaty", "Cellar", "Boggy", "Leaden", "Stout", "Gravel", "Rumbling", "Squat",
              "Basalt", "Tarred", "Hollow", "Low", "Muddy", "Iron", "Sodden", "Thick", "Burly", "Grumbling",
              "Deep", "Oaken", "Stubborn", "Plodding", "Buried", "Coal", "Wet", "Knotted", "Blunt", "Ox" },
            { "Trench", "Sump", "Cellar", "Anvil", "Boulder", "Keel", "Mudflat", "Barrow", "Culvert", "Tuber",
              "Dredge", "Gut", "Bulwark", "Quarry", "Sluice", "Lug", "Rootstock", "Mire", "Pylon", "Cudgel",
              "Bollard", "Ballast", "Drum Pit", "Marrow", "Undertow", "Hull", "Furnace", "Wellhead", "Trunk",
              "Cistern" } } },
        { "Leads",
          { { "Sharp", "Silver", "Crying", "Wiry", "Bold", "Hot", "Singing", "Brassy", "Whistling", "Keen",
              "Fierce", "Soaring", "Biting", "Lucid", "Bright", "Reedy", "Proud", "Restless", "Copper", "Jagged",
              "Lanky", "Quick", "Scarlet", "Hungry", "Steel", "Glowing", "Daring", "Howling", "Acid", "Gilded" },
            { "Kestrel", "Needle", "Herald", "Spire", "Lance", "Siren", "Flare", "Whip", "Falcon", "Bugle",
              "Comet", "Skewer", "Lark", "Wire", "Beacon", "Solo", "Rapier", "Tongue", "Shriek", "Streak",
              "Torch", "Fiddle", "Arrow", "Gull", "Chanter", "Vane", "Thistle", "Filament", "Quill", "Heron" } } },
        { "Keys",
          { { "Dusty", "Parlour", "Velvet", "Upright", "Tinny", "Warm", "Chapel", "Mellow", "Worn", "Ivory",
              "Felted", "Tavern", "Honey", "Amber", "Rosewood", "Cosy", "Lacquered", "Sleepy", "Faded", "Smoky",
              "Lamp-lit", "Gentle", "Sunday", "Walnut", "Tidy", "Brass-bound", "Polished", "Hushed", "Attic",
              "Teak" },
            { "Parlour", "Hammers", "Tines", "Console", "Reed Organ", "Harmonium", "Spinet", "Music Box",
              "Drawbar", "Keyboard", "Pianette", "Tine Box", "Lounge", "Chapel", "Study", "Recital", "Salon",
              "Pump Organ", "Clavier", "Pedals", "Stops", "Bench", "Felt", "Sonata", "Nocturne", "Ballroom",
              "Ivories", "Soundboard", "Lid", "Upright" } } },
        { "Plucks",
          { { "Snapped", "Brittle", "Flicked", "Twanging", "Prickly", "Nimble", "Tight", "Crisp", "Dry",
              "Springy", "Tiny", "Glassy", "Wooden", "Clipped", "Picked", "Hooked", "Ticking", "Pinched", "Plinking",
              "Fretted", "Wiry", "Hopping", "Tapped", "Dripping", "Curt", "Sparky", "Taut", "Bouncing", "Knotty",
              "Chirping" },
            { "Harp", "Thorn", "Kalimba", "Zither", "Pizzicato", "Twig", "Hairpin", "Sparrow", "Raindrop",
              "Banjo", "Catgut", "Cricket", "Fret", "Lute", "Pebble", "Koto", "Pick", "Tack", "Dewdrop",
              "Bramble", "Mandolin", "Reed", "Snare Wire", "Button", "Peg", "Fingertip", "Dulcimer", "Spindle",
              "Hook", "Splinter" } } },
        { "Sequences",
          { { "Marching", "Clockwork", "Looping", "Restless", "Stomping", "Ticking", "Busy", "Trotting",
              "Rolling", "Wobbly", "Limping", "Galloping", "Running", "Skipping", "Driving", "Tumbling", "Nodding",
              "Churning", "Pacing", "Winding", "Hurrying", "Circling", "Tapping", "Rattling", "Shuffling",
              "Stamping", "Grinding", "Whirring", "Cantering", "Jogging" },
            { "Treadmill", "Conveyor", "Mill Wheel", "Bobbin", "Cogwork", "Piston", "Loom", "Carousel",
              "Railway", "Pendulum", "Ratchet", "Turnstile", "Escapement", "Paddle", "Waterwheel", "Gearbox",
              "Spinning Jenny", "Metronome", "Sewing Machine", "Typewriter", "Windmill", "Crank", "Shuttle",
              "Chain", "Locomotive", "Dynamo", "Printing Press", "Tram", "Bellows", "Sprocket" } } },
        { "Arps",
          { { "Spiralling", "Cascading", "Climbing", "Tumbling", "Twinkling", "Fluttering", "Rippling",
              "Glittering", "Zigzag", "Bubbling", "Darting", "Leaping", "Scattered", "Spinning", "Chiming",
              "Sprinkled", "Hopping", "Racing", "Flickering", "Wheeling", "Trickling", "Dancing", "Skittering",
              "Whirling", "Bounding", "Sparkling", "Swooping", "Rising", "Falling", "Glinting" },
            { "Staircase", "Fountain", "Ladder", "Spiral", "Waterfall", "Firefly", "Beads", "Abacus", "Weathervane",
              "Swallow", "Pinwheel", "Ferris Wheel", "Kaleidoscope", "Mobile", "Stairwell", "Rosary",
              "Zoetrope", "Helix", "Sparkler", "Glockenspiel", "Hopscotch", "Marbles", "Confetti", "Orrery",
              "Brook", "Magpie", "Chandelier", "Lantern", "Windchime", "Snowfall" } } },
        { "Pads",
          { { "Slow", "Misty", "Velvet", "Drifting", "Soft", "Warm", "Endless", "Hazy", "Tidal", "Distant",
              "Dreaming", "Silken", "Pale", "Mossy", "Golden", "Dusky", "Floating", "Shrouded", "Quiet", "Wide",
              "Glowing", "Lunar", "Wistful", "Calm", "Woollen", "Gauzy", "Breathing", "Sleeping", "Twilight",
              "Amber" },
            { "Fog Bank", "Meadow", "Canopy", "Horizon", "Lagoon", "Cloud", "Blanket", "Estuary", "Veil", "Choir",
              "Dawn", "Marsh Light", "Cathedral", "Shore", "Valley", "Haze", "Lullaby", "Glade", "Tide", "Eiderdown",
              "Aurora", "Orchard", "Mirage", "Moor", "Sail", "Harbour", "Snowfield", "Nebula", "Dusk", "Reverie" } } },
        { "Textures and drones",
          { { "Humming", "Rusting", "Murmuring", "Stirring", "Smouldering", "Hissing", "Seething", "Groaning",
              "Windblown", "Eroded", "Frozen", "Submerged", "Creaking", "Flickering", "Shifting", "Ancient",
              "Overgrown", "Haunted", "Abandoned", "Weathered", "Cavernous", "Nocturnal", "Sunless", "Electric",
              "Magnetic", "Brackish", "Tangled", "Dripping", "Whispering", "Distant" },
            { "Peat Bog", "Mine Shaft", "Foghorn", "Power Line", "Reservoir", "Catacomb", "Sandstorm", "Glacier",
              "Tundra", "Furnace Room", "Engine Room", "Lighthouse", "Swamp", "Hive", "Aqueduct", "Boiler",
              "Radio Static", "Salt Flat", "Grotto", "Chimney", "Turbine", "Monolith", "Sewer", "Crypt",
              "Observatory", "Wind Tunnel", "Rookery", "Shipwreck", "Fen", "Well" } } },
        { "FX",
          { { "Broken", "Warped", "Glitching", "Alien", "Crackling", "Sputtering", "Melting", "Exploding",
              "Rogue", "Feral", "Spooked", "Fizzing", "Sparking", "Lost", "Runaway", "Dizzy", "Mangled", "Zapping",
              "Orbiting", "Bent", "Unhinged", "Radioactive", "Startled", "Hiccuping", "Garbled", "Swerving",
              "Shattered", "Topsy", "Jittery", "Molten" },
            { "Transmitter", "Robot", "Siren", "Laser", "Saucer", "Teleport", "Tesla Coil", "Ray Gun", "Theremin",
              "Sonar", "Geiger", "Satellite", "Vortex", "Warp Drive", "Static", "Alarm", "Beacon", "Probe",
              "Tractor Beam", "Wormhole", "Circuit", "Fuse Box", "Modem", "Antenna", "Gremlin", "Poltergeist",
              "Firework", "Kettle", "Sprinkler", "Cuckoo" } } },
        { "Percussion",
          { { "Thumping", "Clattering", "Knocking", "Clicking", "Dull", "Hollow", "Rapping", "Tight", "Dry",
              "Booming", "Snappy", "Woody", "Papery", "Rattling", "Sharp", "Muffled", "Tinny", "Crunchy", "Short",
              "Stomping", "Cracking", "Padded", "Chunky", "Ringing", "Slapping", "Thudding", "Clacking",
              "Brisk", "Stubby", "Tapping" },
            { "Kick", "Tom", "Snare", "Hat", "Clap", "Rimshot", "Woodblock", "Cowbell", "Shaker", "Conga",
              "Tabla", "Bongo", "Log Drum", "Cajon", "Tambourine", "Clave", "Knuckle", "Floor Tom", "Drumskin",
              "Mallet", "Cabasa", "Gong Tap", "Bucket", "Crate", "Doorknock", "Spoon", "Heel", "Stick", "Tin Can",
              "Biscuit Tin" } } },
        { "Bells and metal",
          { { "Tolling", "Bronze", "Frosted", "Crystal", "Tarnished", "Chiming", "Ringing", "Clanging",
              "Gilded", "Shimmering", "Struck", "Silver", "Pewter", "Temple", "Cold", "Icy", "Glassy", "Hammered",
              "Singing", "Distant", "Brass", "Copper", "Steely", "Sacred", "Twilight", "Gleaming", "Polar",
              "Burnished", "Lunar", "Ringside" },
            { "Carillon", "Gong", "Bell Tower", "Handbell", "Anvil", "Chime", "Tubular", "Cymbal", "Triangle",
              "Music Box", "Singing Bowl", "Girder", "Spanner", "Steel Pan", "Glockenspiel", "Celesta", "Kettle Lid",
              "Horseshoe", "Church Bell", "Sleigh Bell", "Railing", "Cowbell", "Belfry", "Tuning Fork", "Chain",
              "Pipe", "Hubcap", "Saucepan", "Bridge Cable", "Wind Bell" } } },
        { "Mad",
          { { "Mad", "Unruly", "Delirious", "Wonky", "Cackling", "Crooked", "Lopsided", "Frantic", "Berserk",
              "Ramshackle", "Bonkers", "Giddy", "Cranky", "Squiffy", "Barmy", "Rickety", "Batty", "Goblin",
              "Topsy-turvy", "Skewwhiff", "Peculiar", "Howling", "Gibbering", "Rascal", "Cuckoo", "Nutty",
              "Zany", "Bewildered", "Higgledy", "Tangled" },
            { "Contraption", "Gizmo", "Hatter", "Jamboree", "Menagerie", "Whirligig", "Jack-in-the-box",
              "Circus", "Goose", "Hullabaloo", "Kerfuffle", "Shindig", "Mischief", "Goblin Market", "Tea Party",
              "Cuckoo Clock", "Rumpus", "Hobgoblin", "Bedlam", "Carnival", "Fiddlesticks", "Gobbledygook",
              "Pandemonium", "Rigmarole", "Tomfoolery", "Puppet", "Clockwork Mouse", "Marionette", "Scarecrow",
              "Weasel" } } },
    };
    // The reference stays valid after the return because the table is static. Its elements are
    // never added or removed after construction, so references to single pools inside it hold for
    // just as long.
    return table;
}
} // namespace

// Serves both as a pool that callers can ask for directly and as the fallback of wordsFor. Both
// routes give the same object, so comparing the address of a wordsFor result with the address of
// this pool tells whether a category had its own entry.
const WordPool& sharedWords()
{
    // Built once, on the first call, even if several threads arrive together; later calls skip the
    // construction. With 48 adjectives and 48 nouns it offers 2304 ordered pairs, more than the
    // 900 of a category with 30 of each. The lists are not disjoint: "Lantern" and "Cinder" stand
    // in both, and words such as "Velvet" also occur in category pools, so merging pools does not
    // yield a set of distinct words.
    static const WordPool pool {
        { "Murky", "Mossy", "Crooked", "Lantern", "Rusty", "Twilit", "Smoky", "Briny", "Feathered", "Hushed",
          "Midnight", "Wandering", "Forgotten", "Sleepless", "Ember", "Marsh", "Wicker", "Tallow", "Pewter",
          "Bramble", "Copper", "Foggy", "Cobbled", "Drowsy", "Gloaming", "Hedgerow", "Kindled", "Lichen",
          "Moonlit", "Nettle", "Oily", "Puddle", "Quilted", "Rainy", "Sooty", "Thorny", "Umber", "Vesper",
          "Willow", "Yarrow", "Zephyr", "Heather", "Ochre", "Cinder", "Velvet", "Salted", "Sable", "Indigo" },
        { "Hollow", "Lantern", "Moth", "Kettle", "Heron", "Thicket", "Mill", "Weir", "Hearth", "Loft", "Orchard",
          "Burrow", "Spindle", "Chimney", "Hamlet", "Tinder", "Wick", "Ferry", "Sparrow", "Badger", "Bellows",
          "Cauldron", "Dovecote", "Embers", "Fathom", "Gatehouse", "Harrow", "Inkwell", "Jetty", "Kiln",
          "Larder", "Mooring", "Nook", "Oast", "Pantry", "Quarry", "Rampart", "Scullery", "Tannery", "Undercroft",
          "Vestry", "Wharf", "Yard", "Ziggurat", "Cinder", "Gantry", "Hayloft", "Thimble" }
    };
    // Callers share this one instance and see it as const. Code that wants to remove used words or
    // shuffle them has to work on its own copy of the pool.
    return pool;
}

// The match is exact, including case and spaces: "Bass" finds its own pool, while "bass" gets the
// shared one. A misspelt or renamed category therefore raises no error and shows only in the
// flavour of the words, so the keys in the table must be kept in step with the category names that
// callers pass.
const WordPool& wordsFor(const std::string& category)
{
    // The reference is essential here. Plain auto would copy the whole map into a local variable,
    // and the pool returned below would then belong to an object destroyed at the end of this
    // function.
    const auto& table = pools();
    // A search with find leaves the table untouched and reports a miss as end(). The subscript
    // operator is not available on a const map, since it inserts an empty entry for a missing key,
    // and at() would throw instead of allowing the fallback.
    const auto found = table.find(category);
    // The iterator may be dereferenced only after the comparison with end(). For "Pads" it points
    // at the entry whose adjectives begin with "Slow" and nouns with "Fog Bank", and second is
    // that pool. Both branches are const WordPool lvalues, so the conditional yields a reference
    // to the stored object; if either branch produced a value, the result would be a temporary and
    // the returned reference would dangle. Only the chosen branch runs, so a successful lookup
    // does not cause the shared pool to be built.
    return found != table.end() ? found->second : sharedWords();
}
} // namespace presetgen
