"""The authored theme catalogue: every theme's prompts per gender variant, its generation values and the
sections of the home screen. make_catalogue.py writes the shipped documents from this file; the picture
tool reads it too, so one edit here changes both."""

NEGATIVE = ("lowres, bad anatomy, bad hands, missing fingers, extra digits, fewer digits, cropped, "
            "worst quality, low quality, jpeg artifacts, signature, watermark, username, blurry")

# Each theme: name, a short look shared by all variants, the subject of each variant (default, male,
# female), values, and the palette the reference renderer takes from the prompt words.
THEMES = [
    dict(name="Default", look="anime style portrait, clean line art, soft cel shading, bright colours",
         default="1person, natural expression, casual clothes",
         male="1boy, short hair, casual shirt, gentle smile",
         female="1girl, shiny hair, casual blouse, gentle smile",
         strength=0.55, low=0.30, scale=9, steps=24, model="anythingv3"),
    dict(name="Medieval", look="medieval fantasy, stone castle hall, warm torchlight, oil painting texture",
         default="1person, noble medieval clothes, velvet cloak",
         male="1boy, knight in polished plate armour, sword at the side, heraldic tabard",
         female="1girl, medieval princess, embroidered gown, silver circlet",
         strength=0.62, low=0.34, scale=10, steps=26, model="anythingv3"),
    dict(name="2077", look="cyberpunk city at night, neon pink and cyan lights, rain reflections, holograms",
         default="1person, techwear jacket, glowing implants",
         male="1boy, cyberpunk mercenary, chrome arm implant, high collar jacket, visor",
         female="1girl, cyberpunk hacker, neon streaked hair, cropped techwear jacket, glowing tattoos",
         strength=0.65, low=0.35, scale=11, steps=28, model="anythingv3"),
    dict(name="Yukata", look="japanese summer festival, paper lanterns, fireworks, warm evening light",
         default="1person, cotton yukata with flower pattern, paper fan",
         male="1boy, dark indigo yukata, obi belt, holding a paper fan",
         female="1girl, floral yukata, hair ornament, holding a lantern",
         strength=0.58, low=0.32, scale=9, steps=24, model="anythingv3"),
    dict(name="Suit", look="office at golden hour, sharp tailoring, elegant, clean background",
         default="1person, tailored business suit, confident pose",
         male="1boy, navy three-piece suit, silk tie, wristwatch",
         female="1girl, tailored blazer and skirt suit, pearl earrings",
         strength=0.5, low=0.28, scale=8, steps=22, model="anythingv3"),
    dict(name="Soldier", look="military anime, olive drab, dramatic sky, dust in the air",
         default="1person, field uniform, helmet",
         male="1boy, soldier in camouflage uniform, combat vest, dog tags",
         female="1girl, soldier in field uniform, beret, braided hair",
         strength=0.6, low=0.33, scale=10, steps=26, model="anythingv3"),
    dict(name="Neon_City", look="night city street, neon signs, purple and blue glow, wet asphalt",
         default="1person, hooded jacket, city lights bokeh",
         male="1boy, street style hoodie, headphones around the neck",
         female="1girl, oversized jacket, twin tails, neon reflections on the face",
         strength=0.6, low=0.32, scale=10, steps=25, model="anythingv3"),
    dict(name="Watercolor", look="watercolour painting, soft washes, paper texture, pastel colours",
         default="1person, light summer clothes, flowers",
         male="1boy, linen shirt, soft brush strokes, meadow",
         female="1girl, sundress, straw hat, wildflowers",
         strength=0.52, low=0.3, scale=8, steps=22, model="anythingv3"),
    dict(name="Samurai", look="feudal japan, cherry blossoms, ink sky, red and black palette",
         default="1person, samurai armour, katana",
         male="1boy, samurai in lacquered armour, topknot, katana",
         female="1girl, female samurai, hakama, long ponytail, katana",
         strength=0.64, low=0.35, scale=10, steps=27, model="anythingv3"),
    dict(name="Steampunk", look="steampunk workshop, brass gears, copper pipes, sepia light",
         default="1person, goggles, leather coat, brass details",
         male="1boy, steampunk inventor, waistcoat, goggles, mechanical arm",
         female="1girl, steampunk aviator, corset vest, goggles on the head",
         strength=0.62, low=0.34, scale=10, steps=26, model="anythingv3"),
    dict(name="Fantasy_Elf", look="enchanted forest, glowing green light, fireflies, emerald palette",
         default="1person, elf ears, forest clothes",
         male="1boy, elf ranger, green cloak, bow, pointed ears",
         female="1girl, elf mage, long silver hair, leaf crown, pointed ears",
         strength=0.63, low=0.34, scale=10, steps=26, model="anythingv3"),
    dict(name="Summer_Beach", look="tropical beach, turquoise sea, bright sun, blue sky",
         default="1person, summer clothes, sunglasses",
         male="1boy, open hawaiian shirt, surfboard",
         female="1girl, sun hat, summer dress, seashells",
         strength=0.55, low=0.3, scale=9, steps=24, model="anythingv3"),
    dict(name="Winter_Festival", look="snowy night market, warm lights, falling snow, blue and gold",
         default="1person, scarf, winter coat, snowflakes",
         male="1boy, wool coat, knitted scarf, holding hot cocoa",
         female="1girl, white fur hood, mittens, rosy cheeks",
         strength=0.57, low=0.31, scale=9, steps=24, model="anythingv3"),
    dict(name="Idol", look="concert stage, spotlights, pink and gold sparkles, confetti",
         default="1person, stage costume, microphone",
         male="1boy, idol stage outfit, sequined jacket, microphone",
         female="1girl, idol frilly dress, twin tails, heart microphone",
         strength=0.6, low=0.32, scale=10, steps=25, model="anythingv3"),
    dict(name="School_Days", look="school classroom, afternoon sun through windows, blackboard",
         default="1person, school uniform, school bag",
         male="1boy, gakuran school uniform, messy hair",
         female="1girl, sailor school uniform, ribbon, short skirt",
         strength=0.55, low=0.3, scale=9, steps=24, model="anythingv3"),
    dict(name="Space_Pilot", look="spaceship cockpit, stars and nebula, blue and orange glow",
         default="1person, pilot suit, helmet under the arm",
         male="1boy, space pilot flight suit, mission patches, headset",
         female="1girl, space pilot plugsuit, helmet visor raised",
         strength=0.63, low=0.34, scale=10, steps=27, model="anythingv3"),
    dict(name="Ink_Wash", look="sumi-e ink wash painting, monochrome black ink, rice paper, red seal",
         default="1person, flowing robe, brush strokes",
         male="1boy, scholar in flowing robe, topknot, brush strokes",
         female="1girl, flowing hanfu, long hair, brush strokes",
         strength=0.6, low=0.33, scale=9, steps=25, model="anythingv3"),
    dict(name="Chibi", look="chibi style, big head, small body, pastel background, cute",
         default="1person, chibi, big sparkling eyes",
         male="1boy, chibi, big sparkling eyes, hoodie",
         female="1girl, chibi, big sparkling eyes, bow in the hair",
         strength=0.68, low=0.36, scale=11, steps=28, model="anythingv3"),
    dict(name="Pirate", look="pirate ship deck, stormy sea, golden treasure, teal and brown",
         default="1person, pirate coat, tricorn hat",
         male="1boy, pirate captain, long coat, eyepatch, cutlass",
         female="1girl, pirate captain, tricorn hat, gold earrings, flintlock",
         strength=0.62, low=0.34, scale=10, steps=26, model="anythingv3"),
    dict(name="Magical_Girl", look="magical transformation, sparkles, ribbons of light, pink and violet",
         default="1person, magical outfit, glowing wand",
         male="1boy, magical boy outfit, cape, star wand",
         female="1girl, magical girl dress, ribbons, heart wand",
         strength=0.66, low=0.35, scale=11, steps=28, model="anythingv3"),
]

# The palette: every colour name the layouts use, light and dark values ("#RRGGBB" or "#AARRGGBB").
PALETTE = {
    "White": ("#FFFFFF", "#FFFFFF"),
    "Black": ("#000000", "#000000"),
    "Adaptive_Black": ("#121217", "#F4F4F7"),
    "Pink": ("#FF6FB5", "#FF85C2"),
    "Purple": ("#7B4DFF", "#8F68FF"),
    "UnSeen_Line": ("#E4E4EA", "#2E2E35"),
    "Overlay": ("#66000000", "#99000000"),
    "Background": ("#FFFFFF", "#0F0F14"),
    "Gray_5": ("#F4F4F6", "#1B1B21"),
    "Gray_10": ("#E8E8ED", "#27272E"),
    "Gray_30": ("#BCBCC6", "#4B4B56"),
    "Gray_50": ("#8C8C98", "#9A9AA5"),
    "Dark_Blur": ("#99202026", "#99303038"),
    "Sub_Red": ("#FF4D4F", "#FF6B6D"),
    "Sub_Yellow": ("#FFC53D", "#FFD466"),
    "Highlight": ("#B49CFF", "#C7B5FF"),
}

# Each theme's card background in the favourites strip, named after the theme with "_" appended.
THEME_COLORS = {
    "Default": "#EDE7FF", "Medieval": "#F3E3C8", "2077": "#FFE0F4", "Yukata": "#FFE8D6",
    "Suit": "#E3E8F0", "Soldier": "#E4E8D5", "Neon_City": "#E6DEFF", "Watercolor": "#E0F2F1",
    "Samurai": "#FBE0E0", "Steampunk": "#F0E2CF", "Fantasy_Elf": "#DFF5E1", "Summer_Beach": "#DDF4FF",
    "Winter_Festival": "#E3ECFF", "Idol": "#FFE3EE", "School_Days": "#E8EEF8", "Space_Pilot": "#E0E6F5",
    "Ink_Wash": "#ECECEC", "Chibi": "#FFEFF6", "Pirate": "#E2EFEA", "Magical_Girl": "#F6E3FF",
}


def theme_color_dark(light):
    """The dark value of a theme colour: the same hue at a third of the brightness."""
    r, g, b = (int(light[i:i + 2], 16) for i in (1, 3, 5))
    return "#%02X%02X%02X" % (r // 3, g // 3, b // 3)


SECTIONS = {
    "featuredArts": ["2077", "Medieval", "Yukata", "Neon_City", "Magical_Girl", "Samurai"],
    "allFilters": [t["name"] for t in THEMES],
    "forYou": ["Watercolor", "Suit", "Soldier", "Steampunk", "Idol", "Summer_Beach"],
    # The picker's picture bases are the themes' own names: the picker opens a new art by the base name.
    "aiVelumo": ["Default", "2077", "Medieval", "Yukata", "Watercolor", "Chibi", "Pirate", "Fantasy_Elf"],
    "story": ["Story_1", "Story_2", "Story_3", "Story_4", "Story_5", "Story_6"],
    "storyName": ["2077", "Medieval", "Winter_Festival", "Space_Pilot", "Ink_Wash", "School_Days"],
}
SECTIONS["aiVelumoImages"] = list(SECTIONS["aiVelumo"])


def parameters(theme, variant):
    """The parameter object of one variant ("default", "male", "female")."""
    return {
        "prompt": "masterpiece, best quality, " + theme[variant] + ", " + theme["look"],
        "negative_prompt": NEGATIVE,
        "strength": theme["strength"],
        "lowStrength": theme["low"],
        "scale": theme["scale"],
        "num_inference_steps": theme["steps"],
        "model_name": theme["model"],
    }
