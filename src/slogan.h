// The firm's slogan, shared by the intro page and the printout. A macro, so
// that each can join it with its own text at compile time.
#pragma once

// The slogan sentence without its full stop: the printout ends with it plus
// ".", the intro page quotes it and adds the full stop after the quote.
#define ZWR_SLOGAN_SENTENCE "Met ZWR komt u altijd goed aan"
